// The reviews kept per conversation, a synced setting: the 50 newest across all conversations.
// Local storage is shared with the document bodies and other large records and can be full; a
// review that does not fit makes room by dropping the oldest ones, and a write that still does
// not fit leaves the stored set as it was (the review on screen is not lost, only not kept).
import { STORAGE_KEYS, checkedSetItem, readJson, removeSyncedItem, setSyncedItem } from '../../data';
import { MAX_RECORDS, type Scorecard, type StoredScorecard } from './types';

const KEY = STORAGE_KEYS.CONVERSATION_SCORECARDS;

export type StoredScorecards = Record<string, StoredScorecard>;

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function readAllScorecards(): StoredScorecards {
  const value = readJson(KEY);
  return isObject(value) ? (value as StoredScorecards) : {};
}

export function readScorecard(conversationId: string): StoredScorecard | null {
  const all = readAllScorecards();
  const record = Object.prototype.hasOwnProperty.call(all, conversationId) ? all[conversationId] : undefined;
  if (!isObject(record) || !isObject(record.scorecard)) return null;
  const kind = (record.scorecard as { kind?: unknown }).kind;
  return kind === 'interview' || kind === 'meeting' ? record : null;
}

function generatedAt(r: unknown): number {
  const t = isObject(r) ? r.generatedAt : undefined;
  return typeof t === 'number' && Number.isFinite(t) ? t : 0;
}

function fits(text: string): boolean {
  try {
    checkedSetItem(KEY, text);
    return true;
  } catch {
    return false;
  }
}

// Keeps the newest MAX_RECORDS; when they do not fit, the oldest go until they do. Gives the
// records stored, or null when not even the newest one fits (nothing changed then).
export function storeScorecards(all: StoredScorecards): StoredScorecards | null {
  const entries = Object.entries(all)
    .sort((a, b) => generatedAt(b[1]) - generatedAt(a[1]))
    .slice(0, MAX_RECORDS);
  if (entries.length === 0) {
    void removeSyncedItem(KEY);
    return {};
  }
  while (entries.length > 0) {
    const kept = Object.fromEntries(entries) as StoredScorecards;
    const text = JSON.stringify(kept);
    if (fits(text)) {
      void setSyncedItem(KEY, text);
      return kept;
    }
    entries.pop();
  }
  console.warn('Scorecard not stored: local storage is full');
  return null;
}

export function writeScorecard(input: { conversationId: string; scorecard: Scorecard; fingerprint: string }, now: () => number = Date.now): StoredScorecard {
  const record: StoredScorecard = { conversationId: input.conversationId, scorecard: input.scorecard, generatedAt: now(), fingerprint: input.fingerprint };
  storeScorecards({ ...readAllScorecards(), [input.conversationId]: record });
  return record;
}
