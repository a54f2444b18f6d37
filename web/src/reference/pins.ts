// Lines pinned from the reference documents (a synced setting, at most six, the oldest dropped
// first), and the document the panel last had open.
import { STORAGE_KEYS, readJson, safeLocalStorage, setSyncedItem } from '../data';

export interface ReferencePin {
  source: string;
  docLabel: string;
  text: string;
  pinnedAt: number;
}

export const MAX_PINS = 6;

export function pinIdentity(pin: Pick<ReferencePin, 'source' | 'text'>): string {
  return `${pin.source}::${pin.text.trim()}`;
}

export function readReferencePins(): ReferencePin[] {
  const stored = readJson(STORAGE_KEYS.REFERENCE_PINS);
  if (!Array.isArray(stored)) return [];
  const pins: ReferencePin[] = [];
  for (const p of stored) {
    if (!p || typeof p !== 'object') continue;
    const { source, docLabel, text, pinnedAt } = p as Record<string, unknown>;
    if (typeof source !== 'string' || typeof text !== 'string' || text.trim() === '') continue;
    pins.push({
      source,
      docLabel: typeof docLabel === 'string' ? docLabel : source,
      text: text.trim(),
      pinnedAt: typeof pinnedAt === 'number' ? pinnedAt : 0,
    });
  }
  return pins;
}

type Listener = (pins: ReferencePin[]) => void;
const listeners = new Set<Listener>();

// Everything in this window that shows the pins hears of a change at once; other windows and
// devices through the synced setting.
export function subscribeReferencePins(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function writeReferencePins(pins: readonly ReferencePin[]): ReferencePin[] {
  const list = pins.slice(-MAX_PINS);
  void setSyncedItem(STORAGE_KEYS.REFERENCE_PINS, JSON.stringify(list));
  for (const l of listeners) l(list);
  return list;
}

export function addReferencePin(pin: Omit<ReferencePin, 'pinnedAt'>, now: () => number = Date.now): ReferencePin[] {
  const pins = readReferencePins();
  const text = pin.text.trim();
  if (text === '') return pins;
  const identity = pinIdentity({ source: pin.source, text });
  if (pins.some((p) => pinIdentity(p) === identity)) return pins;
  return writeReferencePins([...pins, { source: pin.source, docLabel: pin.docLabel, text, pinnedAt: now() }]);
}

export function removeReferencePin(source: string, text: string): ReferencePin[] {
  const identity = pinIdentity({ source, text });
  return writeReferencePins(readReferencePins().filter((p) => pinIdentity(p) !== identity));
}

export function toggleReferencePin(pin: Omit<ReferencePin, 'pinnedAt'>, now: () => number = Date.now): ReferencePin[] {
  const identity = pinIdentity(pin);
  return readReferencePins().some((p) => pinIdentity(p) === identity) ? removeReferencePin(pin.source, pin.text) : addReferencePin(pin, now);
}

export function clearReferencePins(): ReferencePin[] {
  return writeReferencePins([]);
}

export function readLastReferenceDoc(): string | null {
  return safeLocalStorage.getItem(STORAGE_KEYS.REFERENCE_LAST_DOC);
}

export function writeLastReferenceDoc(source: string | null): void {
  if (source === null) safeLocalStorage.removeItem(STORAGE_KEYS.REFERENCE_LAST_DOC);
  else safeLocalStorage.setItem(STORAGE_KEYS.REFERENCE_LAST_DOC, source);
}
