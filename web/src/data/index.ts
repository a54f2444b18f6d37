// The local data layer over the SQL plugin, the settings store in local storage, and
// synchronisation.
export { safeLocalStorage, readJson } from './settings/safeLocalStorage';
export { STORAGE_KEYS, SYNCED_KEYS, START_LISTENING_KEY, type StorageKey } from './settings/storageKeys';
export { setSyncedItem, setSyncScheduler } from './settings/syncedItem';
export { DB_URL, execute, select } from './db';
export {
  DEFAULT_RESPONSE_SETTINGS,
  getResponseSettings,
  mergeResponseSettings,
  setResponseSettings,
  updateAutoScroll,
  updateLanguage,
  updateResponseLength,
  updateShowTranscript,
  type ResponseLength,
  type ResponseSettings,
} from './settings/responseSettings';
export {
  readConversationSelected,
  signalConversationSelected,
  signalStartListening,
  type ConversationSelected,
} from './settings/signals';
export { countFileChunks } from './memories';
export { deleteAllConversations } from './conversations';
