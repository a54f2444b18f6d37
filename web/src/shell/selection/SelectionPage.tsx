import { MousePointer2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { selectionToCoords, spanBox, type Box } from '../overlay';

interface Drag {
  startX: number;
  startY: number;
}

function isEscape(e: KeyboardEvent): boolean {
  return e.key === 'Escape' || e.keyCode === 27;
}

// One of these covers each monitor while a region selection runs: drag a rectangle to capture
// it, Escape or the cancel button to give up. The back end closes every selection window after
// either command and tells the other windows the outcome.
export function Overlay({ monitorIndex }: { monitorIndex: number }) {
  const drag = useRef<Drag | null>(null);
  // Set once a command has been sent, so a second mouse-up or Escape sends nothing more.
  const finished = useRef(false);
  const [box, setBox] = useState<Box | null>(null);
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);

  const cancel = useCallback(() => {
    if (finished.current) return;
    finished.current = true;
    drag.current = null;
    setBox(null);
    invoke('close_overlay_window', { reason: 'User cancelled' }).catch(() => {});
  }, []);

  // Escape is caught before anything else in the page sees it, wherever the focus is.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isEscape(e)) return;
      e.preventDefault();
      e.stopPropagation();
      cancel();
    };
    const targets: EventTarget[] = [document, document.body, window];
    for (const t of targets) t.addEventListener('keydown', onKey as EventListener, true);
    return () => {
      for (const t of targets) t.removeEventListener('keydown', onKey as EventListener, true);
    };
  }, [cancel]);

  const onMouseDown = (e: React.MouseEvent) => {
    if (finished.current) return;
    drag.current = { startX: e.clientX, startY: e.clientY };
    setBox({ left: e.clientX, top: e.clientY, width: 0, height: 0 });
  };

  const onMouseMove = (e: React.MouseEvent) => {
    setPointer({ x: e.clientX, y: e.clientY });
    const d = drag.current;
    if (d) setBox(spanBox(d.startX, d.startY, e.clientX, e.clientY));
  };

  const onMouseUp = (e: React.MouseEvent) => {
    const d = drag.current;
    if (!d || finished.current) return;
    drag.current = null;
    const coords = selectionToCoords(spanBox(d.startX, d.startY, e.clientX, e.clientY), window.devicePixelRatio);
    if (!coords) {
      cancel();
      return;
    }
    finished.current = true;
    invoke('capture_selected_area', { coords, monitorIndex }).catch((err: unknown) => {
      console.error('Error capturing selected area', err);
      // The windows stay open after a failed capture: the user may select again or cancel.
      finished.current = false;
      setBox(null);
    });
  };

  return (
    <div className="selection" data-testid="selection-page" data-monitor-index={monitorIndex} onMouseDown={onMouseDown} onMouseMove={onMouseMove} onMouseUp={onMouseUp}>
      <div className="selection__banner" data-testid="selection-banner">
        <strong>Screen Capture:</strong> Click and drag to select area · Press ESC to cancel
      </div>
      <button
        type="button"
        className="selection__cancel"
        data-testid="selection-cancel"
        onMouseDown={(e) => {
          e.stopPropagation();
          cancel();
        }}
      >
        Cancel (ESC)
      </button>
      {box && <div className="selection__box" data-testid="selection-box" style={{ left: box.left, top: box.top, width: box.width, height: box.height }} />}
      {pointer && (
        <div className="selection__pointer" data-testid="selection-pointer" style={{ left: pointer.x - 2, top: pointer.y - 2 }}>
          <MousePointer2 size={18} aria-hidden="true" />
        </div>
      )}
    </div>
  );
}
