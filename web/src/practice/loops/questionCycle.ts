// Which questions a round asks: a pool drawn in a cycle, so that a retaken round (in this run
// or a later one) goes on where the last draw of the same kind of round stopped. The cursor of
// each group is a synced setting.
import { STORAGE_KEYS, readJson, setSyncedItem } from '../../data';
import { isRecord } from '../base/ai';

export const MAX_GROUPS = 300;
export const MAX_ASKED = 120;

// A question as it is compared: lower case, only letters, digits and single blanks.
export function normalizeLoopQuestion(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9 ]+/g, ' ')
    .replace(/ +/g, ' ')
    .trim();
}

export function slug(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
}

export function loopGroupKey(role: string, kind: string, difficulty: string): string {
  return `${slug(role)}/${slug(kind)}/${slug(difficulty)}`;
}

// The asked list with the new questions added (empty ones and ones already there skipped),
// the last 120 kept.
export function mergeAsked(asked: readonly string[], questions: readonly string[]): string[] {
  const seen = new Set(asked.map(normalizeLoopQuestion));
  const out = [...asked];
  for (const q of questions) {
    const key = normalizeLoopQuestion(q);
    if (!key || seen.has(key)) continue;
    seen.add(key);
    out.push(q);
  }
  return out.slice(-MAX_ASKED);
}

export type CycleStore = Record<string, string>;

export function readCycleStore(): CycleStore {
  const raw = readJson(STORAGE_KEYS.INTERVIEW_QUESTION_CYCLE);
  if (!isRecord(raw)) return {};
  const out: CycleStore = {};
  for (const [group, key] of Object.entries(raw)) if (typeof key === 'string') out[group] = key;
  return out;
}

// The store with the group's cursor set; a group set again counts as newest, and only the 300
// newest groups stay.
export function withCursor(store: CycleStore, group: string, key: string): CycleStore {
  const entries = Object.entries(store).filter(([g]) => g !== group);
  entries.push([group, key]);
  return Object.fromEntries(entries.slice(-MAX_GROUPS));
}

function writeCursor(group: string, key: string): void {
  void setSyncedItem(STORAGE_KEYS.INTERVIEW_QUESTION_CYCLE, JSON.stringify(withCursor(readCycleStore(), group, key)));
}

export interface PoolDraw {
  questions: string[];
  wrapped: boolean;
  // The key of the last question taken (the group's next cursor), or the cursor it started from.
  cursor: string | null;
}

// Up to `count` questions of the pool, read once round from just after the cursor, skipping the
// blocked ones (normalised keys). The pool is de-duplicated first.
export function pickFromPool(pool: readonly string[], count: number, cursor: string | null, blocked: ReadonlySet<string>): PoolDraw {
  const seen = new Set<string>();
  const entries: Array<{ text: string; key: string }> = [];
  for (const text of pool) {
    const key = normalizeLoopQuestion(text);
    if (seen.has(key)) continue;
    seen.add(key);
    entries.push({ text, key });
  }
  const n = entries.length;
  if (n === 0 || count <= 0) return { questions: [], wrapped: false, cursor };
  const at = cursor === null ? -1 : entries.findIndex((e) => e.key === cursor);
  let start = at + 1;
  let startWrapped = false;
  if (start >= n) {
    start = 0;
    startWrapped = true;
  }
  const taken: string[] = [];
  let before = false;
  let last = cursor;
  for (let i = 0; i < n && taken.length < count; i++) {
    const index = (start + i) % n;
    const entry = entries[index]!;
    if (blocked.has(entry.key)) continue;
    taken.push(entry.text);
    last = entry.key;
    if (index < start) before = true;
  }
  return { questions: taken, wrapped: taken.length > 0 && (startWrapped || before), cursor: last };
}

// A draw for a group: its stored cursor read, the new one stored when anything was taken.
export function drawFromGroup(group: string, pool: readonly string[], count: number, blocked: ReadonlySet<string>): PoolDraw {
  const cursor = readCycleStore()[group] ?? null;
  const draw = pickFromPool(pool, count, cursor, blocked);
  if (draw.questions.length > 0 && draw.cursor !== null) writeCursor(group, draw.cursor);
  return draw;
}
