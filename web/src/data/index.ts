// The local data layer over the SQL plugin, the settings store in local storage, and
// synchronisation.
export { safeLocalStorage, checkedSetItem, readJson } from './settings/safeLocalStorage';
export { STORAGE_KEYS, SYNCED_KEYS, START_LISTENING_KEY, type StorageKey } from './settings/storageKeys';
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
export { nowMs, placeholders, chunks as batches } from './db';

export {
  DB_NAME,
  getDatabase,
  withWriteLock,
  writeTransaction,
  type ReadDatabase,
  type SqlRow,
  type SqlValue,
  type WriteDatabase,
} from './db';
export type { AttachedFile, Citation, Conversation, ConversationSummary, HistoryMessage, Message, MessageOrigin, MessageRole, Persona, TriageMode } from './types';
export {
  CONVERSATION_ID_RANDOM_LENGTH,
  CONVERSATION_SAVE_DEBOUNCE_MS,
  MESSAGE_ID_OFFSET,
  generateConversationId,
  generateMessageId,
  generateRequestId,
  isSysaudioConversation,
} from './ids';
export {
  applyMessageMeta,
  buildTranscriptContext,
  formatMessageForHistory,
  isHeardTranscriptMessage,
  mapDbMessage,
  serializeMessageMeta,
  toChatAnalysisHistory,
  toHistoryMessages,
  transcriptCitation,
  withInferredOrigins,
} from './history';
export {
  createConversation,
  deleteAllConversations,
  deleteConversation,
  generateConversationTitle,
  getConversationById,
  getConversationSummaries,
  saveConversation,
  searchConversationTranscripts,
  updateConversation,
  validateConversation,
  validateMessage,
} from './conversations';
export {
  createSystemPrompt,
  deleteSystemPrompt,
  getAllSystemPrompts,
  getSystemPromptById,
  updateSystemPrompt,
} from './personas';
export { migrateLocalStorageToSQLite, type LegacyImportResult } from './legacyImport';
export {
  REPULL_VERSION,
  cancelScheduledSync,
  clearLocalUserData,
  getSyncStatus,
  purgeTombstones,
  runSync,
  scheduleSync,
  startSyncManager,
  subscribeSync,
  type SyncState,
  type SyncStatus,
} from './sync/engine';
export { ADAPTERS } from './sync/adapters';
export { KV_UPDATED_EVENT, SYNC_EVENT } from './sync/events';
export {
  backfillSyncedKv,
  hydrateSyncedKv,
  onSyncedKeys,
  removeSyncedItem,
  setSyncedItem,
  startSyncedKv,
  storeSyncedItemsIn,
} from './sync/syncedKv';
export { connectSyncToSession } from './sync/session';
export { startDataLayer, type DataAutomationProbe } from './start';
