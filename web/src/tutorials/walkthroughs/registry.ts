// The walkthroughs' built-in texts, given to the prompt catalogue under their keys.
import { registerPromptDefault } from '../../ai';
import { TRACK_KEYS } from '../pipeline/types';
import { WALKTHROUGH_DEFAULT, WALKTHROUGH_KEY } from './texts';

let registered = false;

export function registerWalkthroughs(): void {
  if (registered) return;
  registered = true;
  for (const topic of TRACK_KEYS) registerPromptDefault(WALKTHROUGH_KEY(topic), WALKTHROUGH_DEFAULT[topic]);
}
