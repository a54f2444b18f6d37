import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { TOAST_EVENT, type ToastRecord } from '../../ui';
import type { DesignCanvasHandle } from './designCanvasTypes';
import { downloadDesignPng, type DownloadDeps } from './download';

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);

function canvas({ elements = 1, exportPng }: { elements?: number; exportPng?: () => Promise<Blob | null> } = {}): DesignCanvasHandle {
  return {
    liveElements: () => Array.from({ length: elements }, (_, i) => ({ id: `e${i}`, type: 'rectangle', x: 0, y: 0, width: 1, height: 1 })),
    sceneJson: () => '{}',
    exportPng: exportPng ?? (async () => new Blob([PNG], { type: 'image/png' })),
    insertMermaid: async () => true,
  };
}

let toasts: ToastRecord[] = [];
const onToast = (e: Event) => toasts.push((e as CustomEvent<ToastRecord>).detail);
beforeEach(() => {
  toasts = [];
  window.addEventListener(TOAST_EVENT, onToast);
});
afterEach(() => window.removeEventListener(TOAST_EVENT, onToast));

const shown = () => toasts.map((t) => [t.title, t.description]);

describe('Download PNG', () => {
  test('the save dialog offers the timestamped name and the PNG filter; the bytes go to the chosen path', async () => {
    const asked: string[] = [];
    const written: [string, number[]][] = [];
    const deps: DownloadDeps = {
      now: () => 1_767_000_000_123,
      hasSaveDialog: () => true,
      pickPath: async (name) => {
        asked.push(name);
        return '/home/ada/design.png';
      },
      writeFile: async (path, bytes) => {
        written.push([path, [...bytes]]);
      },
    };
    expect(await downloadDesignPng(canvas(), deps)).toBe('saved');
    expect(asked).toEqual(['system-design-1767000000123.png']);
    expect(written).toEqual([['/home/ada/design.png', [...PNG]]]);
    expect(shown()).toEqual([['PNG downloaded', 'Saved to /home/ada/design.png']]);
  });

  test.each([
    ['no canvas yet', null, {}, 'not-ready', ['Canvas not ready', 'Wait a moment and try again.']],
    ['an empty canvas', canvas({ elements: 0 }), {}, 'empty', ['Nothing to download', 'Draw something on the canvas first.']],
    ['a cancelled dialog', canvas(), { pickPath: async () => null }, 'cancelled', ['Download cancelled', undefined]],
    ['no save dialog', canvas(), { hasSaveDialog: () => false, browserDownload: () => {} }, 'downloaded', ['PNG downloaded', 'Check your Downloads folder.']],
    [
      'an export that fails',
      canvas({ exportPng: async () => Promise.reject(new Error('canvas too large')) }),
      {},
      'failed',
      ["Couldn't download PNG", 'canvas too large'],
    ],
    [
      'a write that fails',
      canvas(),
      { writeFile: async () => Promise.reject('Folder does not exist: /gone') },
      'failed',
      ["Couldn't download PNG", 'Folder does not exist: /gone'],
    ],
  ])('%s', async (_name, handle, overrides, outcome, toast) => {
    const written: string[] = [];
    const deps: DownloadDeps = {
      hasSaveDialog: () => true,
      pickPath: async () => '/tmp/x.png',
      writeFile: async (path) => {
        written.push(path);
      },
      ...overrides,
    };
    expect(await downloadDesignPng(handle, deps)).toBe(outcome);
    expect(shown()).toEqual([toast]);
    if (outcome !== 'saved') expect(written).toEqual([]);
  });

  test('without a save dialog the browser downloads the picture under the same name', async () => {
    const downloads: [string, string][] = [];
    await downloadDesignPng(canvas(), {
      now: () => 42,
      hasSaveDialog: () => false,
      browserDownload: (blob, name) => downloads.push([blob.type, name]),
    });
    expect(downloads).toEqual([['image/png', 'system-design-42.png']]);
  });
});
