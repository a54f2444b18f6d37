// The session engine of one mounted session: made once, started when the session shows and
// disposed when it goes, its state read as it changes. The question is read aloud by the
// window's player, with the word being spoken followed in the question's text.
import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from 'react';
import { isAbortError } from '../../bridge';
import { cancelSpeech, speakSequence } from '../speech/player';
import { useSpokenWords, type SpokenWords } from '../speech/useSpokenWords';
import type { WordSpan } from '../speech/wordFollower';
import type { InterviewTemplate } from '../templates/templates';
import { SessionEngine, type SessionCallbacks } from './engine/SessionEngine';
import type { SessionSpeech } from './engine/services';
import type { SessionState } from './engine/state';

export interface SessionSetup extends SessionCallbacks {
  template: InterviewTemplate;
  deadlineAt?: number;
}

// The window's player as the engine speaks through it, following the words of the text on screen
// it is handed.
function playerSpeech(): SessionSpeech & { follow(words: SpokenWords): void } {
  let words: SpokenWords | null = null;
  return {
    follow: (next) => {
      words = next;
    },
    speak: (chunks, voice) => {
      speakSequence(chunks, {
        voice,
        onPhrase: (chunk) => words?.onPhrase(chunk),
        onProgress: (fraction) => words?.onProgress(fraction),
        onEnd: () => words?.clear(),
      }).catch((reason: unknown) => {
        if (!isAbortError(reason)) console.warn('TTS stream failed:', reason);
      });
    },
    cancel: () => cancelSpeech(),
    clearWords: () => words?.clear(),
  };
}

export function usePracticeSession({ template, deadlineAt, onExit, onCompleted }: SessionSetup): {
  session: SessionEngine;
  state: SessionState;
  highlight: WordSpan | null;
} {
  const [{ session, speech }] = useState(() => {
    const speech = playerSpeech();
    return { speech, session: new SessionEngine({ template, deadlineAt, callbacks: { onExit, onCompleted }, speech }) };
  });
  const state = useSyncExternalStore(session.subscribe, session.getState, session.getState);
  const spoken = useSpokenWords(state.reviewing === null ? state.question : '');

  useLayoutEffect(() => {
    speech.follow(spoken);
    session.setCallbacks({ onExit, onCompleted });
  });

  useEffect(() => {
    session.start();
    return () => session.dispose();
  }, [session]);

  return { session, state, highlight: state.reviewing === null ? spoken.highlight : null };
}
