// Whether the practice introduction was dismissed (this device only), and its reopening.
import { safeLocalStorage } from '../../data';

export const PRACTICE_INTRO_KEY = 'tv:practice-intro-dismissed';
export const PRACTICE_INTRO_OPEN_EVENT = 'tv-practice-intro-open';

export function isPracticeIntroDismissed(): boolean {
  return safeLocalStorage.getItem(PRACTICE_INTRO_KEY) === '1';
}

export function dismissPracticeIntro(): void {
  safeLocalStorage.setItem(PRACTICE_INTRO_KEY, '1');
}

export function openPracticeIntro(): void {
  safeLocalStorage.removeItem(PRACTICE_INTRO_KEY);
  window.dispatchEvent(new Event(PRACTICE_INTRO_OPEN_EVENT));
}
