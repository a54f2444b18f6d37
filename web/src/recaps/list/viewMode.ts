// How the recaps list is drawn, kept across visits.
import { STORAGE_KEYS, safeLocalStorage } from '../../data';

export type ListViewMode = 'list' | 'cards';

export function readListViewMode(): ListViewMode {
  return safeLocalStorage.getItem(STORAGE_KEYS.CHATS_VIEW_MODE) === 'list' ? 'list' : 'cards';
}

export function writeListViewMode(mode: ListViewMode): void {
  safeLocalStorage.setItem(STORAGE_KEYS.CHATS_VIEW_MODE, mode);
}
