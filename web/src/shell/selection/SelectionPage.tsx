import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { selectionMonitorIndex } from '../windowPage';
import { selectionToCoords, spanBox, type Box } from '../overlay/geometry';

interface Drag {
  startX: number;
  startY: number;
}

// One of these covers each monitor while a region selection runs. The back end closes every
// selection window after either command and tells the other windows the outcome.
export function SelectionPage({ label }: { label: string }) {
  const monitorIndex = selectionMonitorIndex(label);
  const drag = useRef<Drag | null>(null);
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

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' || e.keyCode === 27) {
        e.preventDefault();
        e.stopPropagation();
        cancel();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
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
    invoke('capture_selected_area', { coords, monitorIndex }).catch((err: string) =>
      console.error('Error capturing selected area', err),
    );
  };

  return (
    <div
      className="selection"
      data-testid="selection-page"
      data-monitor-index={monitorIndex}
      onMouseDown={onMouseDown}
      onMouseMove={onMouseMove}
      onMouseUp={onMouseUp}
    >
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
      {box && (
        <div
          className="selection__box"
          data-testid="selection-box"
          style={{ left: box.left, top: box.top, width: box.width, height: box.height }}
        />
      )}
      {pointer && <div className="selection__pointer" style={{ left: pointer.x - 2, top: pointer.y - 2 }} />}
    </div>
  );
}
