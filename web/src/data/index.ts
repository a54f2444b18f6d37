// The local data layer over the SQL plugin, the settings store in local storage, and
// synchronisation.
export { safeLocalStorage, readJson } from './settings/safeLocalStorage';
export { STORAGE_KEYS, SYNCED_KEYS, START_LISTENING_KEY, type StorageKey } from './settings/storageKeys';
