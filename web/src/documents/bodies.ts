// What the user sees of each document, kept as synced settings: its formatted body (markdown),
// the format version of that body, and the sources the user turned off.
import { STORAGE_KEYS, safeLocalStorage, scheduleSync, setSyncedItem, storeSyncedItemsIn, writeTransaction, type WriteDatabase } from '../data';

export const DOC_FORMAT_VERSION = 2;
export const FILE_SELECTION_CHANGED_EVENT = 'tavelin-file-selection-changed';

export type BodyMap = Record<string, string>;
export type FormatMap = Record<string, number>;
export type SelectionMap = Record<string, boolean>;

function readMap<T>(key: string, keep: (v: unknown) => v is T): Record<string, T> {
  const text = safeLocalStorage.getItem(key);
  if (!text) return {};
  try {
    const value: unknown = JSON.parse(text);
    if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
    const out: Record<string, T> = {};
    for (const [k, v] of Object.entries(value as Record<string, unknown>)) if (keep(v)) out[k] = v;
    return out;
  } catch {
    return {};
  }
}

const isString = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isBoolean = (v: unknown): v is boolean => typeof v === 'boolean';

export const readBodies = (): BodyMap => readMap(STORAGE_KEYS.FILE_DOCUMENT_BODIES, isString);
export const readFormats = (): FormatMap => readMap(STORAGE_KEYS.FILE_DOCUMENT_FORMAT, isNumber);
export const readSelection = (): SelectionMap => readMap(STORAGE_KEYS.FILE_SELECTION, isBoolean);

export function getFileDocumentBody(source: string): string | null {
  const body = readBodies()[source];
  return body !== undefined && body.trim() !== '' ? body : null;
}

export function getFileDocumentFormat(source: string): number {
  return readFormats()[source] ?? 0;
}

// The maps after storing `body` (trimmed) for `source`, or after forgetting it when it is blank,
// and whether each changed.
export function withBody(source: string, body: string | null): { bodies: BodyMap; formats: FormatMap; bodiesChanged: boolean; formatsChanged: boolean } {
  const bodies = readBodies();
  const formats = readFormats();
  const text = (body ?? '').trim();
  const bodiesChanged = text !== '' ? bodies[source] !== text : source in bodies;
  const formatsChanged = text !== '' ? formats[source] !== DOC_FORMAT_VERSION : source in formats;
  if (text !== '') {
    bodies[source] = text;
    formats[source] = DOC_FORMAT_VERSION;
  } else {
    delete bodies[source];
    delete formats[source];
  }
  return { bodies, formats, bodiesChanged, formatsChanged };
}

export type SyncedEntry = readonly [string, string | null];

// The synced-setting writes that store (or forget) a body, for a caller's transaction.
export function bodyEntries(source: string, body: string | null, { onlyChanged = false } = {}): SyncedEntry[] {
  const next = withBody(source, body);
  const entries: SyncedEntry[] = [];
  if (!onlyChanged || next.bodiesChanged) entries.push([STORAGE_KEYS.FILE_DOCUMENT_BODIES, JSON.stringify(next.bodies)]);
  if (!onlyChanged || next.formatsChanged) entries.push([STORAGE_KEYS.FILE_DOCUMENT_FORMAT, JSON.stringify(next.formats)]);
  return entries;
}

export function selectionEntries(source: string, enabled: boolean): SyncedEntry[] {
  const selection = readSelection();
  if (enabled === (selection[source] !== false)) return [];
  if (enabled) delete selection[source];
  else selection[source] = false;
  return [[STORAGE_KEYS.FILE_SELECTION, JSON.stringify(selection)]];
}

// Runs `write` in one transaction with the synced settings it gives; local storage is put back when
// the transaction does not commit.
export async function writeWithSettings<T>(write: (db: WriteDatabase) => Promise<{ result: T; entries: readonly SyncedEntry[] }>): Promise<T> {
  const undo: { restore: (() => void) | null } = { restore: null };
  try {
    const result = await writeTransaction(async (db) => {
      const { result, entries } = await write(db);
      if (entries.length > 0) undo.restore = await storeSyncedItemsIn(db, entries);
      return result;
    });
    scheduleSync();
    return result;
  } catch (reason) {
    undo.restore?.();
    throw reason;
  }
}

// Stores the body (trimmed) with the current format version; a blank one forgets both. Rejects
// with local storage's own error when the body does not fit.
export async function setFileDocumentBody(source: string, body: string): Promise<void> {
  await writeWithSettings(async () => ({ result: undefined, entries: bodyEntries(source, body) }));
}

export async function clearFileDocumentBody(source: string): Promise<void> {
  if (bodyEntries(source, null, { onlyChanged: true }).length === 0) return;
  await writeWithSettings(async () => ({ result: undefined, entries: bodyEntries(source, null, { onlyChanged: true }) }));
}

export function isFileEnabled(source: string): boolean {
  return readSelection()[source] !== false;
}

export function getDisabledFileSources(): string[] {
  return Object.entries(readSelection())
    .filter(([, v]) => v === false)
    .map(([k]) => k);
}

export async function setFileEnabled(source: string, enabled: boolean): Promise<void> {
  const selection = readSelection();
  if (enabled) delete selection[source];
  else selection[source] = false;
  const done = setSyncedItem(STORAGE_KEYS.FILE_SELECTION, JSON.stringify(selection));
  try {
    window.dispatchEvent(new CustomEvent(FILE_SELECTION_CHANGED_EVENT, { detail: { source, enabled } }));
  } catch {
    // No window: nobody to tell.
  }
  await done;
}
