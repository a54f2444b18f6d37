// How answers are shaped, stored as JSON under "response_settings" and mirrored to the backend.
import { safeLocalStorage } from './safeLocalStorage';
import { STORAGE_KEYS } from './storageKeys';
import { setSyncedItem } from '../sync/syncedKv';

export type ResponseLength = 'short' | 'medium' | 'auto';

export interface ResponseSettings {
  responseLength: ResponseLength;
  language: string;
  autoScroll: boolean;
  showTranscript: boolean;
}

export const DEFAULT_RESPONSE_SETTINGS: Readonly<ResponseSettings> = Object.freeze({
  responseLength: 'auto',
  language: 'english',
  autoScroll: true,
  showTranscript: true,
});

const LENGTHS: readonly string[] = ['short', 'medium', 'auto'];

// The stored record over the defaults: each field that is present and of the right kind wins;
// anything else (a missing field, a wrong type, an unknown length) keeps its default.
export function mergeResponseSettings(stored: unknown): ResponseSettings {
  const out: ResponseSettings = { ...DEFAULT_RESPONSE_SETTINGS };
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return out;
  const s = stored as Record<string, unknown>;
  if (typeof s.responseLength === 'string' && LENGTHS.includes(s.responseLength)) {
    out.responseLength = s.responseLength as ResponseLength;
  }
  if (typeof s.language === 'string' && s.language.trim() !== '') out.language = s.language;
  if (typeof s.autoScroll === 'boolean') out.autoScroll = s.autoScroll;
  if (typeof s.showTranscript === 'boolean') out.showTranscript = s.showTranscript;
  return out;
}

export function getResponseSettings(): ResponseSettings {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.RESPONSE_SETTINGS);
  if (text === null) return { ...DEFAULT_RESPONSE_SETTINGS };
  try {
    return mergeResponseSettings(JSON.parse(text));
  } catch (error) {
    console.error('Failed to get response settings:', error);
    return { ...DEFAULT_RESPONSE_SETTINGS };
  }
}

export function setResponseSettings(settings: ResponseSettings): void {
  try {
    void setSyncedItem(STORAGE_KEYS.RESPONSE_SETTINGS, JSON.stringify(settings));
  } catch (error) {
    console.error('Failed to save response settings:', error);
  }
}

function update<K extends keyof ResponseSettings>(key: K, value: ResponseSettings[K]): ResponseSettings {
  const next = { ...getResponseSettings(), [key]: value };
  setResponseSettings(next);
  return next;
}

export const updateResponseLength = (v: ResponseLength) => update('responseLength', v);
export const updateLanguage = (v: string) => update('language', v);
export const updateAutoScroll = (v: boolean) => update('autoScroll', v);
export const updateShowTranscript = (v: boolean) => update('showTranscript', v);
