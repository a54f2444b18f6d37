// The page's one hub for the back end's shortcut events: each event goes to the callback some
// component registered for it. Subscriptions and callback slots are shared by every user of the
// hub in this page; a new user replaces the subscriptions, never duplicates them.
import { listen, type EventName, type Unlisten } from '../../bridge';

// A held key can repeat the screenshot event; closer than this counts as the same press.
export const SCREENSHOT_DEBOUNCE_MS = 300;
export const FOCUS_DELAY_MS = 100;
export const REGISTRATION_ERROR_EVENT = 'shortcutRegistrationError';

type Callback = () => unknown;

interface Slots {
  input: HTMLElement | null;
  audio: Callback | null;
  screenshot: Callback | null;
  systemAudio: Callback | null;
  custom: Map<string, Callback>;
}

type HandleName = 'focus' | 'audio' | 'screenshot' | 'systemAudio' | 'customShortcut' | 'registrationError';

const slots: Slots = { input: null, audio: null, screenshot: null, systemAudio: null, custom: new Map() };
const handles = new Map<HandleName, Unlisten>();
let lastScreenshot = 0;
let generation = 0;

export const registerInputRef = (el: HTMLElement | null) => void (slots.input = el);
export const registerAudioCallback = (cb: Callback | null) => void (slots.audio = cb);
export const registerScreenshotCallback = (cb: Callback | null) => void (slots.screenshot = cb);
export const registerSystemAudioCallback = (cb: Callback | null) => void (slots.systemAudio = cb);
export const registerCustomShortcutCallback = (actionId: string, cb: Callback) => void slots.custom.set(actionId, cb);
export const unregisterCustomShortcutCallback = (actionId: string) => void slots.custom.delete(actionId);

function onScreenshot(now: number) {
  if (now - lastScreenshot < SCREENSHOT_DEBOUNCE_MS) return;
  lastScreenshot = now;
  const cb = slots.screenshot;
  if (!cb) {
    console.log('Screenshot shortcut triggered but no callback registered.');
    return;
  }
  const failed = (error: unknown) => console.error('Screenshot shortcut callback failed:', error);
  try {
    Promise.resolve(cb()).catch(failed);
  } catch (error) {
    failed(error);
  }
}

function dropHandles() {
  for (const [name, un] of handles) {
    try {
      un();
    } catch (error) {
      console.warn(`Error cleaning up ${name} listener:`, error);
    }
  }
  handles.clear();
}

// (Re)subscribes the page to the six shortcut events.
export async function connectShortcutHub(now: () => number = Date.now): Promise<void> {
  dropHandles();
  const mine = ++generation;
  const subscriptions: Array<[HandleName, EventName, (payload: unknown) => void]> = [
    [
      'focus',
      'focus-text-input',
      () =>
        setTimeout(() => {
          slots.input?.focus();
        }, FOCUS_DELAY_MS),
    ],
    ['audio', 'start-audio-recording', () => void slots.audio?.()],
    ['screenshot', 'trigger-screenshot', () => onScreenshot(now())],
    ['systemAudio', 'toggle-system-audio', () => void slots.systemAudio?.()],
    [
      'customShortcut',
      'custom-shortcut-triggered',
      (payload) => {
        const action = payload && typeof payload === 'object' ? (payload as { action?: unknown }).action : undefined;
        const cb = typeof action === 'string' ? slots.custom.get(action) : undefined;
        if (cb) cb();
        else console.log('No callback registered for custom shortcut: ' + String(action));
      },
    ],
    ['registrationError', 'shortcut-registration-error', (payload) => window.dispatchEvent(new CustomEvent(REGISTRATION_ERROR_EVENT, { detail: payload }))],
  ];
  try {
    for (const [name, event, handler] of subscriptions) {
      const un = await listen(event, (e) => handler(e.payload));
      // A newer connection started meanwhile: this one's subscriptions go.
      if (mine !== generation) {
        un();
        return;
      }
      handles.set(name, un);
    }
  } catch (error) {
    console.error('Failed to setup event listeners:', error);
  }
}

// For tests: a page starts with empty slots.
export function resetShortcutHub(): void {
  dropHandles();
  generation++;
  slots.input = slots.audio = slots.screenshot = slots.systemAudio = null;
  slots.custom.clear();
  lastScreenshot = 0;
}
