// @vitest-environment node
import { describe, expect, test } from 'vitest';
import { blobToBase64, buildSceneJson, formatDesignAnswer, MAX_SCENE_CHARS, type SceneBackground } from './designAnswer';

describe('formatDesignAnswer', () => {
  test.each([
    [
      'a drawing with notes and a picture',
      { imageBase64: 'iVBOR', elementSummary: 'Components:\n- API', notesAndComments: '1. Reads dominate.' },
      '### System design diagram\n\nComponents:\n- API\n\n### Notes on the diagram\n1. Reads dominate.\n\n_(Diagram image attached.)_',
    ],
    ['a drawing alone', { imageBase64: null, elementSummary: 'Components:\n- API', notesAndComments: '' }, '### System design diagram\n\nComponents:\n- API'],
    ['an empty canvas', { imageBase64: null, elementSummary: '(Empty canvas)', notesAndComments: '' }, '### System design diagram\n\n_(Empty or nearly empty canvas)_'],
    ['no summary at all', { imageBase64: null, elementSummary: '  ', notesAndComments: ' ' }, '### System design diagram\n\n_(Empty or nearly empty canvas)_'],
  ])('%s', (_name, submission, expected) => {
    expect(formatDesignAnswer(submission)).toBe(expected);
  });
});

// The canvas's scene format writes each element as a JSON object; this one does the same.
const serialize = (elements: readonly object[], background: SceneBackground) =>
  JSON.stringify({ type: 'excalidraw', version: 2, elements, appState: background, files: {} });

function element(i: number, size: number, extra: object = {}) {
  return { id: `el-${i}`, type: 'text', text: 'x'.repeat(size), isDeleted: false, ...extra };
}

describe('the scene of a draft', () => {
  test('a scene too large for the limit keeps as many whole elements as fit, and reads back', () => {
    // About 9,000 characters an element: the first 13 fit, the 14th would not.
    const elements = Array.from({ length: 20 }, (_, i) => element(i, 9000));
    const text = buildSceneJson(elements, { viewBackgroundColor: '#ffffff', gridSize: 20 }, serialize);
    expect(text.length).toBeLessThanOrEqual(MAX_SCENE_CHARS);
    const scene = JSON.parse(text) as { elements: { id: string; text: string }[]; appState: SceneBackground };
    expect(scene.elements.map((e) => e.id)).toEqual(elements.slice(0, scene.elements.length).map((e) => e.id));
    expect(scene.elements.every((e) => e.text.length === 9000)).toBe(true);
    // No room was left unused: one more element would not have fitted.
    expect(serialize(elements.slice(0, scene.elements.length + 1), scene.appState).length).toBeGreaterThan(MAX_SCENE_CHARS);
    expect(scene.appState).toEqual({ viewBackgroundColor: '#ffffff', gridSize: 20 });
  });

  test('a single element larger than the limit leaves a scene without elements, still a scene', () => {
    const text = buildSceneJson([element(0, MAX_SCENE_CHARS)], {}, serialize);
    expect(JSON.parse(text)).toMatchObject({ type: 'excalidraw', elements: [] });
  });

  test('only the first 200 live elements are kept; deleted ones never count', () => {
    const elements = Array.from({ length: 260 }, (_, i) => element(i, 1, { isDeleted: i % 4 === 0 }));
    const scene = JSON.parse(buildSceneJson(elements, {}, serialize)) as { elements: { id: string }[] };
    const live = elements.filter((e) => !e.isDeleted);
    expect(scene.elements.map((e) => e.id)).toEqual(live.slice(0, 200).map((e) => e.id));
  });

  test('a scene within the limit is written once, as it is', () => {
    let calls = 0;
    const counting = (els: readonly object[], bg: SceneBackground) => {
      calls += 1;
      return serialize(els, bg);
    };
    const elements = [element(0, 10), element(1, 10)];
    expect(buildSceneJson(elements, {}, counting)).toBe(serialize(elements, {}));
    expect(calls).toBe(1);
  });
});

test('blobToBase64 encodes every byte of a picture larger than one slice', async () => {
  const bytes = new Uint8Array(100_003).map((_, i) => (i * 7919) % 256);
  expect(await blobToBase64(new Blob([bytes]))).toBe(Buffer.from(bytes).toString('base64'));
});
