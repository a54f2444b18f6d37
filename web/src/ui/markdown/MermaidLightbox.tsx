import DOMPurify from 'dompurify';
import { useEffect, useMemo } from 'react';
import { createPortal } from 'react-dom';

// A diagram enlarged over the whole window. It counts as an interactive region of the overlay
// and keeps the pointer visible there; page scrolling is locked while it is open.
export function MermaidLightbox({ svg, onClose }: { svg: string; onClose: () => void }) {
  const clean = useMemo(() => DOMPurify.sanitize(svg, { USE_PROFILES: { svg: true, svgFilters: true } }), [svg]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    const body = document.body;
    const previous = body.style.overflow;
    body.style.overflow = 'hidden';
    window.addEventListener('keydown', onKey);
    return () => {
      body.style.overflow = previous;
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  return createPortal(
    <div
      className="tv-lightbox tv-cursor-visible"
      role="dialog"
      aria-modal="true"
      aria-label="Diagram"
      data-overlay-interactive=""
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <button type="button" className="tv-lightbox__close" onClick={onClose}>
        Close (Esc)
      </button>
      <div className="tv-lightbox__picture" dangerouslySetInnerHTML={{ __html: clean }} />
    </div>,
    document.body,
  );
}
