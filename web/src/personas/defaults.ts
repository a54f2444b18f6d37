// What each window settles in local storage before it reads the persona text: a stored copy of
// one of the earlier default prompts means the user never chose their own, so it becomes the
// current default. Any other text is the user's and stays.
import { DEFAULT_SYSTEM_PROMPT, isOldDefaultPrompt } from '../copilot';
import { safeLocalStorage, STORAGE_KEYS } from '../data';

export function syncDefaultSystemPrompt(): void {
  try {
    if (isOldDefaultPrompt(safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_PROMPT))) {
      safeLocalStorage.setItem(STORAGE_KEYS.SYSTEM_PROMPT, DEFAULT_SYSTEM_PROMPT);
    }
  } catch (error) {
    console.error('syncDefaultSystemPrompt failed:', error);
  }
}

export function seedLocalDefaults(): void {
  syncDefaultSystemPrompt();
}
