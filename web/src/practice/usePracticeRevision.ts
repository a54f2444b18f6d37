import { useEffect, useRef, useState } from 'react';
import { STORAGE_KEYS, onSyncedKeys } from '../data';

// The synced interview settings that another device or window may change under the page.
export const PRACTICE_SYNCED_KEYS = [
  STORAGE_KEYS.INTERVIEW_TEMPLATES,
  STORAGE_KEYS.INTERVIEW_TEMPLATE_OVERRIDES,
  STORAGE_KEYS.INTERVIEW_RESULTS,
  STORAGE_KEYS.INTERVIEW_LOOPS,
  STORAGE_KEYS.INTERVIEW_QUESTION_CYCLE,
];

// A number that grows whenever one of those settings changes under the page, so that screens
// re-read them, and a way to bump it after the page's own writes. While `paused` (a timed round
// runs) changes are not followed; the screens read afresh when they come back.
export function usePracticeRevision(paused = false): [number, () => void] {
  const [revision, setRevision] = useState(0);
  const pausedNow = useRef(paused);
  useEffect(() => {
    pausedNow.current = paused;
  }, [paused]);
  useEffect(
    () =>
      onSyncedKeys(PRACTICE_SYNCED_KEYS, () => {
        if (!pausedNow.current) setRevision((r) => r + 1);
      }),
    [],
  );
  return [revision, () => setRevision((r) => r + 1)];
}
