// Events the back end sends to the pages, with their payloads. Capture tasks send notices as
// null, rates and counts as numbers, segments and messages as texts; the microphone repeats the
// system-audio names with the prefix "mic-".

export interface CapturedSelection {
  image?: string;
  [key: string]: unknown;
}

// The window's inner size in physical pixels and its scale factor (logical = physical / scale).
export interface WindowResized {
  label: string;
  width: number;
  height: number;
  scaleFactor: number;
}

// Sent by the shell to a window's page when a window-manager move of that window, started
// through a drag region, has ended (the page itself may never see that mouse-up), with the
// window's outer position in physical pixels.
export interface WindowMoveEnded {
  label: string;
  x: number;
  y: number;
}

// A download a page started (a link with the download attribute), reported to that page once it
// is saved: the download's address (the page's blob: address, say), the name the web view made
// of the one the page suggested, and the file the shell saved it as (in the downloads folder,
// under a cleaned name, numbered when the name was taken).
export interface DownloadFinished {
  url: string;
  name: string;
  path: string;
}

export interface DownloadFailed {
  url: string;
  name: string;
  error: string;
}

// The updater's download, reported to the window that started it.
export type UpdaterProgress = { event: 'Started'; data: { contentLength: number | null } } | { event: 'Progress'; data: { chunkLength: number } } | { event: 'Finished' };

type SpeechEvents<P extends string> = {
  [K in `${P}speech-start` | `${P}speech-discarded`]: null;
} & {
  [K in `${P}speech-detected` | `${P}audio-encoding-error`]: string;
} & {
  [K in `${P}audio-level`]: number[];
};

export type EventMap = SpeechEvents<''> &
  SpeechEvents<'mic-'> & {
    'capture-started': unknown;
    'capture-stopped': unknown;
    'mic-capture-started': unknown;
    'mic-capture-stopped': unknown;
    'continuous-recording-start': unknown;
    'recording-progress': number;
    'continuous-recording-stopped': unknown;
    'manual-stop-continuous': null;
    'trigger-screenshot': unknown;
    'focus-text-input': unknown;
    'toggle-system-audio': unknown;
    'start-audio-recording': unknown;
    'custom-shortcut-triggered': unknown;
    'shortcut-registration-error': unknown;
    'captured-selection': CapturedSelection;
    'capture-closed': unknown;
    chat_stream_chunk: string;
    chat_stream_complete: string;
    // Sent by the shell to a window's own page.
    'window-resized': WindowResized;
    'window-move-ended': WindowMoveEnded;
    'updater-progress': UpdaterProgress;
    'download-finished': DownloadFinished;
    'download-failed': DownloadFailed;
    // The application's icon hidden while the overlay is tucked away in privacy mode, and back.
    'handle-app-icon-on-hide': unknown;
    'handle-app-icon-on-show': unknown;
  };

export type EventName = keyof EventMap;
