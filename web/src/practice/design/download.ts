// Saving the drawing as a PNG file the user picks: the program's save dialog and file writer,
// or the browser's download where there is no program around the page.
import { errorText, invoke, isDesktopShell, saveFile } from '../../bridge';
import { toast } from '../../ui';
import type { DesignCanvasHandle } from './designCanvasTypes';

export function designPngFileName(now: number): string {
  return `system-design-${now}.png`;
}

export interface DownloadDeps {
  now?: () => number;
  hasSaveDialog?: () => boolean;
  pickPath?: (fileName: string) => Promise<string | null>;
  writeFile?: (path: string, bytes: Uint8Array) => Promise<void>;
  browserDownload?: (blob: Blob, fileName: string) => void;
}

const hostDeps: Required<DownloadDeps> = {
  now: () => Date.now(),
  hasSaveDialog: isDesktopShell,
  pickPath: (fileName) => saveFile({ defaultPath: fileName, filters: [{ name: 'PNG Image', extensions: ['png'] }] }),
  writeFile: async (path, bytes) => {
    await invoke('write_file_bytes', { path, contents: Array.from(bytes) });
  },
  browserDownload: (blob, fileName) => {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = fileName;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  },
};

export type DownloadOutcome = 'not-ready' | 'empty' | 'saved' | 'cancelled' | 'downloaded' | 'failed';

export async function downloadDesignPng(canvas: DesignCanvasHandle | null, deps: DownloadDeps = {}): Promise<DownloadOutcome> {
  const d = { ...hostDeps, ...deps };
  if (!canvas) {
    toast('Canvas not ready', { description: 'Wait a moment and try again.', variant: 'info' });
    return 'not-ready';
  }
  if (canvas.liveElements().length === 0) {
    toast('Nothing to download', { description: 'Draw something on the canvas first.', variant: 'info' });
    return 'empty';
  }
  try {
    const blob = await canvas.exportPng();
    if (!blob) {
      toast('Nothing to download', { description: 'Draw something on the canvas first.', variant: 'info' });
      return 'empty';
    }
    const fileName = designPngFileName(d.now());
    if (!d.hasSaveDialog()) {
      d.browserDownload(blob, fileName);
      toast('PNG downloaded', { description: 'Check your Downloads folder.' });
      return 'downloaded';
    }
    const path = await d.pickPath(fileName);
    if (!path) {
      toast('Download cancelled', { variant: 'info' });
      return 'cancelled';
    }
    await d.writeFile(path, new Uint8Array(await blob.arrayBuffer()));
    toast('PNG downloaded', { description: `Saved to ${path}` });
    return 'saved';
  } catch (error) {
    toast("Couldn't download PNG", { description: errorText(error), variant: 'error' });
    return 'failed';
  }
}
