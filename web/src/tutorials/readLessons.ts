// Which lessons the reader has marked read: a JSON array of lesson slugs in local storage, kept
// on this device only.
import { safeLocalStorage, STORAGE_KEYS } from '../data';

export const READ_LESSONS_KEY = STORAGE_KEYS.CURRICULUM_READ;

// Unparsable or not an array: none read.
export function readLessonSet(): Set<string> {
  const text = safeLocalStorage.getItem(READ_LESSONS_KEY);
  if (text === null) return new Set();
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return new Set();
    return new Set(parsed.filter((s): s is string => typeof s === 'string'));
  } catch {
    return new Set();
  }
}

export function writeLessonRead(slug: string, read: boolean): Set<string> {
  const set = readLessonSet();
  if (read) set.add(slug);
  else set.delete(slug);
  safeLocalStorage.setItem(READ_LESSONS_KEY, JSON.stringify([...set]));
  return set;
}
