// Typed page-side wrappers over the shell's plugins. Each call rejects with the plugin's error
// text; a plugin the program does not have yet rejects with "Command plugin:... not found",
// which callers show rather than hide.
import { invoke } from './client';
import type { DialogFilter, MessageDialogOptions, PhysicalSize, ResizeEdge, ServiceOutcome } from './commands';

// Schemes the opener is allowed to hand to the desktop; anything else is refused before it
// leaves the page (the shell refuses it again).
const OPENER_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

export function openerAllows(url: string): boolean {
  try {
    return OPENER_SCHEMES.includes(new URL(url).protocol);
  } catch {
    return false;
  }
}

export async function openUrl(url: string): Promise<void> {
  if (!openerAllows(url)) throw `Failed to open URL: ${url} is not an allowed address`;
  await invoke('plugin:opener|open_url', { url });
}

export async function revealItemInDir(path: string): Promise<void> {
  await invoke('plugin:opener|reveal_item_in_dir', { path });
}

// The file dialog: one path, several, or null when the user cancelled.
export async function openFiles(options: { title?: string; filters?: DialogFilter[] } = {}): Promise<string[] | null> {
  const picked = await invoke('plugin:dialog|open', { options: { ...options, multiple: true } });
  if (picked === null) return null;
  return Array.isArray(picked) ? picked : [picked];
}

export async function saveFile(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {}) {
  return invoke('plugin:dialog|save', { options });
}

// "OK" / "Cancel": true when the user accepted.
export async function confirmDialog(message: string, options: MessageDialogOptions = {}): Promise<boolean> {
  return invoke('plugin:dialog|confirm', { message, ...options });
}

// "Yes" / "No": true for yes.
export async function askDialog(message: string, options: MessageDialogOptions = {}): Promise<boolean> {
  return invoke('plugin:dialog|ask', { message, ...options });
}

export async function messageDialog(message: string, options: MessageDialogOptions = {}): Promise<void> {
  await invoke('plugin:dialog|message', { message, ...options });
}

// The system's secure storage (the Secret Service on Linux).
export const keychain = {
  get: (key: string) => invoke('plugin:keychain|get_item', { key }),
  save: (key: string, password: string) => invoke('plugin:keychain|save_item', { key, password }),
  remove: (key: string) => invoke('plugin:keychain|remove_item', { key }),
};

// Product analytics: the back end decides whether anything is sent (no project key, nothing).
export async function captureAnalyticsEvent(event: string, properties: Record<string, unknown>): Promise<void> {
  await invoke('plugin:posthog|capture', { request: { event, properties } });
}

// The system clipboard. Reads give null when the clipboard holds no text (or no image).
export const clipboard = {
  writeText: (text: string) => invoke('plugin:clipboard|write_text', { text }),
  readText: () => invoke('plugin:clipboard|read_text'),
  // PNG bytes as base64 without a data-URL prefix.
  writeImage: (pngBase64: string) => invoke('plugin:clipboard|write_image', { pngBase64 }),
  readImage: () => invoke('plugin:clipboard|read_image'),
};

// Pressing the left button on an element with this attribute (any value but "false") and
// dragging moves the window through the window manager; the shell watches for it, and controls
// inside such an element keep their clicks. When the move ends the window's page gets the
// event "window-move-ended".
export const DRAG_REGION_ATTRIBUTE = 'data-tavelin-drag-region';

// The same move, started by the page itself while the left button is down.
export async function startDragging(): Promise<void> {
  await invoke('plugin:window|start_dragging');
}

// A window-manager resize from an edge or corner, while the left button is down.
export async function startResizeDragging(edge: ResizeEdge): Promise<void> {
  await invoke('plugin:window|start_resize_dragging', { value: edge });
}

// Physical pixels per logical pixel of this window.
export async function windowScaleFactor(): Promise<number> {
  return invoke('plugin:window|scale_factor');
}

// The window's inner size in physical pixels and its scale factor, from which the logical size
// follows (physical / scale). "window-resized" brings the same after every change.
export async function windowMetrics(): Promise<PhysicalSize & { scaleFactor: number }> {
  const [size, scaleFactor] = await Promise.all([invoke('plugin:window|inner_size'), invoke('plugin:window|scale_factor')]);
  return { ...size, scaleFactor };
}

// A request to the program's service `name`, answered within `limitMs` or timed out (the work the
// service was doing is then ended with its process). Rejects when the service could not answer.
export async function serviceRequest(name: string, message: unknown, limitMs: number): Promise<ServiceOutcome> {
  return invoke('plugin:service|request', { name, message, limitMs });
}
