import { MousePointer2 } from 'lucide-react';
import { useEffect, useRef } from 'react';
import styles from './overlay.module.css';

// A drawn pointer in place of the system one (which the overlay hides where the system cursor
// would give the overlay away). It follows the mouse on animation frames, hides when the
// pointer leaves the page or the window loses focus, and shows again on the next move.
export function CustomCursor() {
  const layer = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = layer.current;
    if (!el) return;
    let x = 0;
    let y = 0;
    let visible = false;
    let frame = 0;
    const draw = () => {
      frame = 0;
      el.style.transform = `translate3d(${x}px, ${y}px, 0)`;
    };
    const onMove = (e: MouseEvent) => {
      x = e.clientX;
      y = e.clientY;
      if (!visible) {
        visible = true;
        el.style.opacity = '1';
      }
      if (!frame) frame = requestAnimationFrame(draw);
    };
    const hide = () => {
      visible = false;
      el.style.opacity = '0';
    };
    const onOut = (e: MouseEvent) => {
      if (e.relatedTarget === null) hide();
    };
    document.addEventListener('mousemove', onMove, { passive: true });
    document.addEventListener('mouseout', onOut);
    window.addEventListener('blur', hide);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseout', onOut);
      window.removeEventListener('blur', hide);
    };
  }, []);

  return (
    <div ref={layer} className={styles.customCursor} data-testid="custom-cursor" aria-hidden="true">
      <MousePointer2 size={18} />
    </div>
  );
}
