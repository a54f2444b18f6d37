// A drawing as the session keeps it: the markdown answer of a design turn, the scene text of a
// draft, and the picture as base64 text.
import { EMPTY_CANVAS_SUMMARY, isLive } from './canvasSummary';

export interface DesignSubmission {
  imageBase64: string | null;
  elementSummary: string;
  notesAndComments: string;
  sceneJson: string;
}

export interface DesignDraft {
  sceneJson: string;
  elementSummary: string;
  notesAndComments: string;
}

export function formatDesignAnswer({
  imageBase64,
  elementSummary,
  notesAndComments,
}: Pick<DesignSubmission, 'imageBase64' | 'elementSummary' | 'notesAndComments'>): string {
  const summary = elementSummary.trim();
  const lines = ['### System design diagram', '', summary === '' || summary === EMPTY_CANVAS_SUMMARY ? '_(Empty or nearly empty canvas)_' : summary];
  const notes = notesAndComments.trim();
  if (notes !== '') lines.push('', '### Notes on the diagram', notes);
  if (imageBase64) lines.push('', '_(Diagram image attached.)_');
  return lines.join('\n');
}

export const MAX_SCENE_ELEMENTS = 200;
export const MAX_SCENE_CHARS = 120_000;
export const EMPTY_SCENE_JSON = '{}';

export interface SceneBackground {
  viewBackgroundColor?: string;
  gridSize?: number | null;
}

// Writes elements with the background in the canvas's own scene format.
export type SceneSerializer<T> = (elements: readonly T[], background: SceneBackground) => string;

// The scene of a draft: the first live elements with the background and grid, in as many whole
// elements as fit the size limit (a text cut in the middle would not read back as a scene).
export function buildSceneJson<T extends { isDeleted?: boolean }>(elements: readonly T[], background: SceneBackground, serialize: SceneSerializer<T>): string {
  const live = elements.filter(isLive).slice(0, MAX_SCENE_ELEMENTS);
  const write = (count: number) => serialize(live.slice(0, count), background);
  const all = write(live.length);
  if (all.length <= MAX_SCENE_CHARS) return all;
  // The text grows with every element kept: find the most that fit.
  let fits = 0;
  let fitsText = write(0);
  let tooMany = live.length;
  while (tooMany - fits > 1) {
    const mid = Math.floor((fits + tooMany) / 2);
    const text = write(mid);
    if (text.length <= MAX_SCENE_CHARS) {
      fits = mid;
      fitsText = text;
    } else {
      tooMany = mid;
    }
  }
  return fitsText;
}

// Base64 of the blob's bytes, converted in slices so a large picture never builds one huge
// argument list.
export async function blobToBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const SLICE = 32_768;
  let binary = '';
  for (let i = 0; i < bytes.length; i += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(i, i + SLICE));
  }
  return btoa(binary);
}
