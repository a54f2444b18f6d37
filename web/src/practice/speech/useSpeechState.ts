import { useSyncExternalStore } from 'react';
import { getSpeechState, subscribeSpeechState, type SpeechState } from './player';

// Whether the window's player is speaking or paused, kept current.
export function useSpeechState(): SpeechState {
  return useSyncExternalStore(subscribeSpeechState, getSpeechState, getSpeechState);
}
