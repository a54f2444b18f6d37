// What each window settles in local storage before it reads the persona text: a stored copy of
// one of the earlier default prompts means the user never chose their own, so it becomes the
// current default (the prompt catalogue knows which texts those are). Any other text stays.
import { syncDefaultSystemPrompt } from '../ai';

export function seedLocalDefaults(): void {
  syncDefaultSystemPrompt();
}
