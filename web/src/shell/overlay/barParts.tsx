// The places in the overlay bar that other features fill: the live copilot (its engine, its
// listen control with the panel, its microphone listener) and the updater's control. Until the
// copilot provides its part, the bar uses the stand-in below; the updater's is the real one.
import type { ComponentType } from 'react';
import { Updater } from '../updater/Updater';
import { BasicListenControl, BasicMicListener, useBasicListening } from './BasicListening';

// What the bar itself reads of the live copilot engine.
export interface BarCopilotState {
  capturing: boolean;
  micEnabled: boolean;
  setMicEnabled(on: boolean): void;
  isPopoverOpen: boolean;
  setIsPopoverOpen(open: boolean): void;
  setPanelDismissed(dismissed: boolean): void;
}

// What the bar hands the engine: the window's growing and shrinking, and the system-audio slot
// of the page's shortcut hub (the engine's callback toggles listening).
export interface CopilotContext {
  resizeWindow(expanded: boolean): Promise<void>;
  registerSystemAudioCallback(cb: (() => unknown) | null): void;
}

export interface CopilotParts<S extends BarCopilotState = BarCopilotState> {
  // The engine, one per overlay page; called on every render of the bar (it is a hook).
  useSystemAudio(context: CopilotContext): S;
  // The listen control and the panel below the bar, given the engine's whole state.
  Control: ComponentType<{ systemAudio: S }>;
  // Mounted while listening with the microphone on.
  MicListener: ComponentType<{ systemAudio: S }>;
}

export interface OverlayBarParts {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- each copilot has its own state type
  copilot: CopilotParts<any>;
  Updater: ComponentType;
}

export const STAND_IN_PARTS: OverlayBarParts = {
  copilot: { useSystemAudio: useBasicListening, Control: BasicListenControl, MicListener: BasicMicListener },
  Updater,
};

let parts: OverlayBarParts = STAND_IN_PARTS;

// Set before the overlay page renders (the bar reads its parts once per render and a hook must
// stay the same hook for the page's life).
export function provideOverlayBarParts(next: Partial<OverlayBarParts>): void {
  parts = { ...parts, ...next };
}

export function overlayBarParts(): OverlayBarParts {
  return parts;
}

export function resetOverlayBarParts(): void {
  parts = STAND_IN_PARTS;
}
