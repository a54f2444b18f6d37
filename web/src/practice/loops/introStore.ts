// Whether the loop introduction was dismissed (this device only), and its reopening.
import { safeLocalStorage } from '../../data';

export const LOOP_INTRO_KEY = 'tv:loop-intro-dismissed';
export const LOOP_INTRO_OPEN_EVENT = 'tv-loop-intro-open';

export function isLoopIntroDismissed(): boolean {
  return safeLocalStorage.getItem(LOOP_INTRO_KEY) === '1';
}

export function dismissLoopIntro(): void {
  safeLocalStorage.setItem(LOOP_INTRO_KEY, '1');
}

export function openLoopIntro(): void {
  safeLocalStorage.removeItem(LOOP_INTRO_KEY);
  window.dispatchEvent(new Event(LOOP_INTRO_OPEN_EVENT));
}
