// The question a workbench shows is read aloud by the window's one player: whether it speaks or
// is paused comes from the player itself; the word being spoken and how to read the question
// again come from whoever speaks it (the session), through the context. Outside a session
// nothing is highlighted and nothing can be replayed.
import { createContext, useContext } from 'react';
import { pauseSpeech, resumeSpeech } from '../speech/player';
import { useSpeechState } from '../speech/useSpeechState';
import type { WordSpan } from '../speech/wordFollower';

export interface QuestionVoice {
  // The word being spoken now, within the question's text.
  highlight: WordSpan | null;
  // Reads the question again; null when it may not be replayed now.
  replay: (() => void) | null;
}

export const QuestionVoiceContext = createContext<QuestionVoice>({ highlight: null, replay: null });

export interface QuestionSpeech extends QuestionVoice {
  speaking: boolean;
  paused: boolean;
  pause: () => void;
  resume: () => void;
}

export function useQuestionSpeech(): QuestionSpeech {
  const voice = useContext(QuestionVoiceContext);
  const { speaking, paused } = useSpeechState();
  return { ...voice, speaking, paused, pause: () => void pauseSpeech(), resume: () => void resumeSpeech() };
}
