// The recap page's small rules: the suggestions under the chat box, the day badges of the
// transcript, and the attachment controls' titles.
import dayjs from 'dayjs';
import type { Message } from '../../data';

export const SHOWN_SUGGESTIONS = 4;
export const FLASH_MS = 1600;
export const FOLLOW_SLACK_PX = 80;

export interface SuggestionLike {
  label: string;
  prompt: string;
}

const key = (label: string) => label.trim().toLowerCase();

// The pinned ones first, then the chat's own whose label is not pinned; four in all.
export function mergeSuggestions<S extends SuggestionLike>(pinned: readonly S[], suggestions: readonly S[]): S[] {
  const pinnedKeys = new Set(pinned.map((p) => key(p.label)));
  return [...pinned, ...suggestions.filter((s) => !pinnedKeys.has(key(s.label)))].slice(0, SHOWN_SUGGESTIONS);
}

export interface TranscriptItem {
  message: Message;
  // The day badge ("ddd, MMM D") before the first message of each day.
  day: string | null;
}

export function transcriptItems(messages: readonly Message[]): TranscriptItem[] {
  let lastDay = '';
  return [...messages]
    .filter((m) => m.role !== 'system')
    .sort((a, b) => a.timestamp - b.timestamp)
    .map((message) => {
      const d = dayjs(message.timestamp);
      const dayKey = d.format('YYYY-MM-DD');
      const day = dayKey !== lastDay ? d.format('ddd, MMM D') : null;
      lastDay = dayKey;
      return { message, day };
    });
}

export function sizeInMb(bytes: number): string {
  return `${(bytes / (1024 * 1024)).toFixed(2)} MB`;
}

export function screenshotTitle(supportsImages: boolean, screenshotMode: boolean, mode: string, count: number, max: number): string {
  if (!supportsImages) return 'Screenshot not supported by current AI provider';
  return `${screenshotMode ? 'Screenshot' : 'Selection'} mode (${mode}) - ${count}/${max} files`;
}

export function imageButtonTitle(supportsImages: boolean): string {
  return supportsImages ? 'Attach images' : 'Image upload not supported by current AI provider';
}

export const MAX_PINNED_SUGGESTIONS = 2;

export function pinTitle(isPinned: boolean, pinnedCount: number): { title: string; disabled: boolean } {
  if (isPinned) return { title: 'Unpin', disabled: false };
  if (pinnedCount >= MAX_PINNED_SUGGESTIONS) return { title: 'Max 2 pinned', disabled: true };
  return { title: 'Pin', disabled: false };
}
