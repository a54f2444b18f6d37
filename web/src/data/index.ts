// The local data layer over the SQL plugin, the settings store in local storage, and
// synchronisation.
export { safeLocalStorage, checkedSetItem, readJson } from './settings/safeLocalStorage';
export { CONVERSATIONS_CHANGED_KEY, STORAGE_KEYS, START_LISTENING_KEY } from './settings/storageKeys';
export { getResponseSettings, updateAutoScroll, updateLanguage, updateResponseLength, updateShowTranscript, type ResponseLength } from './settings/responseSettings';
export { readConversationSelected, signalConversationSelected, signalStartListening } from './settings/signals';
export { countFileChunks } from './memories';
export { nowMs, placeholders, chunks as batches } from './db';

export { getDatabase, withWriteLock, writeTransaction, type ReadDatabase, type SqlValue, type WriteDatabase } from './db';
export type { AttachedFile, Citation, Conversation, ConversationSummary, Message, MessageOrigin, Persona } from './types';
export { CONVERSATION_SAVE_DEBOUNCE_MS, MESSAGE_ID_OFFSET, generateConversationId, generateMessageId, generateRequestId } from './ids';
export { buildTranscriptContext, isHeardTranscriptMessage, toChatAnalysisHistory, toHistoryMessages, transcriptCitation } from './history';
export {
  createConversation,
  deleteAllConversations,
  deleteConversation,
  generateConversationTitle,
  getConversationById,
  getConversationSummaries,
  saveConversation,
  searchConversationTranscripts,
} from './conversations';
export { createSystemPrompt, deleteSystemPrompt, getAllSystemPrompts, getSystemPromptById, updateSystemPrompt } from './personas';
export { migrateLocalStorageToSQLite } from './legacyImport';
export { cancelScheduledSync, getSyncStatus, runSync, scheduleSync, subscribeSync } from './sync/engine';
export { KV_UPDATED_EVENT, SYNC_EVENT } from './sync/events';
export { hydrateSyncedKv, onSyncedKeys, removeSyncedItem, setSyncedItem, startSyncedKv, storeSyncedItemsIn } from './sync/syncedKv';
export { startDataLayer } from './start';
