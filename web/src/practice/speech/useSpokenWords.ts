import { useCallback, useEffect, useRef, useState } from 'react';
import { SpokenWordFollower, type WordSpan } from './wordFollower';

export interface SpokenWords {
  // The word being spoken now, as offsets into the text, or null.
  highlight: WordSpan | null;
  // Hand these to `speakSequence`.
  onPhrase: (chunk: string) => void;
  onProgress: (fraction: number) => void;
  // Speech ended or the text is another one.
  clear: () => void;
}

// The highlight of the word being spoken in `text`, which may still grow while it is spoken.
export function useSpokenWords(text: string): SpokenWords {
  const follower = useRef<SpokenWordFollower | null>(null);
  follower.current ??= new SpokenWordFollower(text);
  const [highlight, setHighlight] = useState<WordSpan | null>(null);

  useEffect(() => {
    follower.current?.setText(text);
  }, [text]);

  const onPhrase = useCallback((chunk: string) => setHighlight(follower.current?.phrase(chunk) ?? null), []);
  const onProgress = useCallback((fraction: number) => {
    const next = follower.current?.progress(fraction) ?? null;
    setHighlight((prev) => (prev && next && prev.start === next.start && prev.end === next.end ? prev : next));
  }, []);
  const clear = useCallback(() => {
    follower.current?.clear();
    setHighlight(null);
  }, []);
  return { highlight, onPhrase, onProgress, clear };
}
