// The workbench's hold on its canvas: the handle once the canvas is up, the number of shapes
// drawn, and the draft reported after each change (the scene text is written once the drawing
// rests for a moment, and at once when the canvas goes away).
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { summarizeCanvasElements, type CanvasElementLike } from './canvasSummary';
import type { DesignDraft } from './designAnswer';
import type { DesignCanvasHandle } from './designCanvasTypes';

const DRAFT_DELAY_MS = 300;

// Shapes as the user counts them: a label inside a box is part of the box.
export function countShapes(elements: readonly CanvasElementLike[]): number {
  return elements.filter((el) => !(el.type === 'text' && el.containerId)).length;
}

export function useDesignCanvas(onDraft: ((draft: DesignDraft | null) => void) | undefined) {
  const [canvas, setCanvas] = useState<DesignCanvasHandle | null>(null);
  const [shapes, setShapes] = useState(0);
  const handle = useRef<DesignCanvasHandle | null>(null);
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onDraftRef = useRef(onDraft);
  useLayoutEffect(() => {
    onDraftRef.current = onDraft;
  });

  const report = useCallback(() => {
    pending.current = null;
    const current = handle.current;
    if (!current) return;
    const live = current.liveElements();
    if (live.length === 0) {
      onDraftRef.current?.(null);
      return;
    }
    const { elementSummary, notesAndComments } = summarizeCanvasElements(live);
    onDraftRef.current?.({ sceneJson: current.sceneJson(), elementSummary, notesAndComments });
  }, []);

  const flush = useCallback(() => {
    if (pending.current === null) return;
    clearTimeout(pending.current);
    report();
  }, [report]);

  const onReady = useCallback(
    (next: DesignCanvasHandle | null) => {
      // The canvas going away takes its last change with it.
      if (!next) flush();
      handle.current = next;
      setCanvas(next);
    },
    [flush],
  );

  const onElementsChange = useCallback(
    (elements: readonly CanvasElementLike[]) => {
      setShapes(countShapes(elements));
      if (pending.current !== null) clearTimeout(pending.current);
      pending.current = setTimeout(report, DRAFT_DELAY_MS);
    },
    [report],
  );

  useEffect(() => flush, [flush]);

  return { canvas, shapes, onReady, onElementsChange };
}
