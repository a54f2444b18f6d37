// What a routed window (the overlay bar or the dashboard) starts of the data layer, once, before
// it renders: the synchronisation engine handed to the sign-in flow, the synced settings (their
// first look at local storage must come before any page stores a value), and, in the overlay,
// the one-time import of legacy conversations.
import { deleteConversation, getConversationById, getConversationSummaries, saveConversation, searchConversationTranscripts } from './conversations';
import { getDatabase } from './db';
import { generateConversationId, generateMessageId } from './ids';
import { LEGACY_MIGRATED_FLAG, migrateLocalStorageToSQLite } from './legacyImport';
import { createSystemPrompt, deleteSystemPrompt, getAllSystemPrompts } from './personas';
import { safeLocalStorage } from './settings/safeLocalStorage';
import { getSyncStatus, runSync } from './sync/engine';
import { connectSyncToSession } from './sync/session';
import { removeSyncedItem, setSyncedItem, startSyncedKv } from './sync/syncedKv';

// Under WebDriver (and only then) end-to-end tests and benchmarks reach the data layer from an
// executed script, the way the pages that are not built yet will call it.
export interface DataAutomationProbe {
  saveConversation: typeof saveConversation;
  getConversationById: typeof getConversationById;
  getConversationSummaries: typeof getConversationSummaries;
  deleteConversation: typeof deleteConversation;
  searchConversationTranscripts: (query: string) => Promise<Array<[string, string]>>;
  createSystemPrompt: typeof createSystemPrompt;
  getAllSystemPrompts: typeof getAllSystemPrompts;
  deleteSystemPrompt: typeof deleteSystemPrompt;
  setSyncedItem: typeof setSyncedItem;
  removeSyncedItem: typeof removeSyncedItem;
  runSync: typeof runSync;
  getSyncStatus: typeof getSyncStatus;
  generateConversationId: typeof generateConversationId;
  generateMessageId: typeof generateMessageId;
  // One query on this window's connection, for checks.
  select(query: string, values?: Array<string | number | null>): Promise<unknown[]>;
}

declare global {
  interface Window {
    __TAVELIN_DATA__?: DataAutomationProbe;
  }
}

function exposeForAutomation(): void {
  if (typeof window === 'undefined' || typeof navigator === 'undefined' || navigator.webdriver !== true) return;
  if (window.__TAVELIN_DATA__) return;
  window.__TAVELIN_DATA__ = {
    saveConversation,
    getConversationById,
    getConversationSummaries,
    deleteConversation,
    searchConversationTranscripts: async (query) => [...(await searchConversationTranscripts(query))],
    createSystemPrompt,
    getAllSystemPrompts,
    deleteSystemPrompt,
    setSyncedItem,
    removeSyncedItem,
    runSync,
    getSyncStatus,
    generateConversationId,
    generateMessageId,
    select: async (query, values = []) => (await getDatabase()).select(query, values),
  };
}

let started = false;

export function startDataLayer(kind: 'overlay' | 'dashboard'): void {
  if (started) return;
  started = true;
  connectSyncToSession();
  startSyncedKv();
  if (kind === 'overlay' && safeLocalStorage.getItem(LEGACY_MIGRATED_FLAG) !== 'true') {
    void migrateLocalStorageToSQLite();
  }
  exposeForAutomation();
}
