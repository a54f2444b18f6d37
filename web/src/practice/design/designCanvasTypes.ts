// What the workbench asks of the canvas. The canvas is a chunk of its own; these types let the
// workbench talk to it without loading it.
import type { CanvasElementLike } from './canvasSummary';

export interface DesignCanvasHandle {
  liveElements(): readonly CanvasElementLike[];
  // The scene of a draft in the canvas's own format.
  sceneJson(): string;
  // The drawing as a PNG with the current theme, or null for an empty canvas; rejects when the
  // export fails.
  exportPng(): Promise<Blob | null>;
  // Draws a Mermaid diagram onto the canvas, in the middle of the view; false when it could
  // not be converted (nothing changes then).
  insertMermaid(text: string): Promise<boolean>;
}

export interface DesignCanvasProps {
  initialSceneJson?: string;
  onReady: (handle: DesignCanvasHandle | null) => void;
  // The live elements, whenever what is drawn changes.
  onElementsChange: (elements: readonly CanvasElementLike[]) => void;
}
