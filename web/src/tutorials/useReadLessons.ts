import { useCallback, useState } from 'react';
import { useStorageChange } from '../ui';
import { READ_LESSONS_KEY, readLessonSet, writeLessonRead } from './readLessons';

const KEYS = [READ_LESSONS_KEY];

// The read set of this window; another window's change arrives through the storage event.
export function useReadLessons(): { read: ReadonlySet<string>; setLessonRead: (slug: string, read: boolean) => void } {
  const [read, setRead] = useState<ReadonlySet<string>>(readLessonSet);
  useStorageChange(KEYS, () => setRead(readLessonSet()));
  const setLessonRead = useCallback((slug: string, value: boolean) => setRead(writeLessonRead(slug, value)), []);
  return { read, setLessonRead };
}
