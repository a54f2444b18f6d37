// The stored conversations for the recap pages: the list (read again after every successful
// synchronisation and whenever another window changed the stored conversations), the
// transcript search behind the search box, deleting, opening one in the overlay and
// downloading one as markdown (saying where the file went).
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  CONVERSATIONS_CHANGED_KEY,
  deleteConversation,
  getConversationById,
  getConversationSummaries,
  scheduleSync,
  searchConversationTranscripts,
  signalConversationSelected,
  subscribeSync,
  type ConversationSummary,
} from '../data';
import { downloadConversation } from './download';

export const SEARCH_DEBOUNCE_MS = 250;
export const FLAG_MS = 1000;
export const DELETE_SYNC_DELAY_MS = 1000;
const NO_SNIPPETS: ReadonlyMap<string, string> = new Map();

// The list read before the first page that shows it renders (the dashboard's start page reads it
// beside the session), so that page's first frame shows the list rather than an empty one. It
// only seeds that first render: the page still reads the list itself once mounted, and a change
// seen since the early read began (another window's, or a synchronisation) leaves it unused.
interface EarlyList {
  read: Promise<void>;
  settled: ConversationSummary[] | null;
  stale: boolean;
  stop(): void;
}

let early: EarlyList | null = null;

// Resolves once the early read is in (callers need not wait).
export function readHistoryEarly(): Promise<void> {
  if (early) return early.read;
  const started: EarlyList = { read: Promise.resolve(), settled: null, stale: false, stop: () => {} };
  started.read = getConversationSummaries().then(
    (list) => {
      started.settled = list;
    },
    () => {},
  );
  const onStorage = (e: StorageEvent) => {
    if (e.key === CONVERSATIONS_CHANGED_KEY || e.key === null) started.stale = true;
  };
  window.addEventListener('storage', onStorage);
  let last: number | null | undefined;
  const unsubscribe = subscribeSync((s) => {
    if (last === undefined) {
      last = s.lastSyncedAt;
      return;
    }
    if (s.status === 'success' && s.lastSyncedAt !== last) started.stale = true;
  });
  started.stop = () => {
    window.removeEventListener('storage', onStorage);
    unsubscribe();
  };
  early = started;
  return started.read;
}

// The early list, if it is in and nothing has changed since it was read.
function earlyList(): ConversationSummary[] | null {
  return early && !early.stale ? early.settled : null;
}

// Once a page reads the list itself, the early one has served.
function dropEarlyList(): void {
  early?.stop();
  early = null;
}

export interface HistoryOptions {
  // Called when the conversation being deleted is the one on screen.
  onDeleted?: (id: string) => void;
}

export function useHistory({ onDeleted }: HistoryOptions = {}) {
  const [conversations, setConversations] = useState<ConversationSummary[]>(() => earlyList() ?? []);
  const [isLoading, setIsLoading] = useState(() => earlyList() === null);
  const [search, setSearch] = useState('');
  const [searchSnippets, setSearchSnippets] = useState<ReadonlyMap<string, string>>(NO_SNIPPETS);
  const [deleteConfirm, setDeleteConfirm] = useState<string | null>(null);
  const [downloaded, setDownloaded] = useState<string | null>(null);
  const [attached, setAttached] = useState<string | null>(null);
  const searchSeq = useRef(0);
  const alive = useRef(true);

  // Only the newest read lands: an older one that answers late would bring back a list from
  // before a change.
  const readSeq = useRef(0);
  const refreshConversations = useCallback((): Promise<void> => {
    const seq = ++readSeq.current;
    const current = () => alive.current && seq === readSeq.current;
    return getConversationSummaries().then(
      (list) => {
        if (!current()) return;
        setConversations(list);
        setIsLoading(false);
      },
      (e: unknown) => {
        console.error('Failed to load conversations:', e);
        if (!current()) return;
        setConversations([]);
        setIsLoading(false);
      },
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    dropEarlyList();
    // Reads asked for while one runs make one more read after it, not one each: another window
    // that records a conversation saves it every half second.
    let running: Promise<void> | null = null;
    let again = false;
    const refresh = () => {
      if (running) {
        again = true;
        return;
      }
      running = refreshConversations().finally(() => {
        running = null;
        if (again && alive.current) {
          again = false;
          refresh();
        }
      });
    };
    refresh();
    // The status at subscription is what the first read already covers; every later success with
    // a new time may have brought rows.
    let last: number | null | undefined;
    const stop = subscribeSync((s) => {
      if (last === undefined) {
        last = s.lastSyncedAt;
        return;
      }
      if (s.status !== 'success' || s.lastSyncedAt === last) return;
      last = s.lastSyncedAt;
      refresh();
    });
    // Another window saved or deleted a conversation (the live copilot's recording, say).
    const onStorage = (e: StorageEvent) => {
      if (e.key === CONVERSATIONS_CHANGED_KEY || e.key === null) refresh();
    };
    window.addEventListener('storage', onStorage);
    return () => {
      alive.current = false;
      stop();
      window.removeEventListener('storage', onStorage);
    };
  }, [refreshConversations]);

  useEffect(() => {
    const seq = ++searchSeq.current;
    const q = search.trim();
    if (q === '') {
      // Cleared at once: the timer-free branch still reports through a promise, not the effect.
      void Promise.resolve().then(() => {
        if (seq === searchSeq.current) setSearchSnippets(NO_SNIPPETS);
      });
      return;
    }
    const timer = setTimeout(() => {
      searchConversationTranscripts(q).then(
        (map) => {
          if (seq === searchSeq.current && alive.current) setSearchSnippets(map);
        },
        (e: unknown) => {
          console.error('Failed to search transcripts:', e);
          if (seq === searchSeq.current && alive.current) setSearchSnippets(NO_SNIPPETS);
        },
      );
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [search]);

  useEffect(() => {
    if (!downloaded) return;
    const t = setTimeout(() => setDownloaded(null), FLAG_MS);
    return () => clearTimeout(t);
  }, [downloaded]);
  useEffect(() => {
    if (!attached) return;
    const t = setTimeout(() => setAttached(null), FLAG_MS);
    return () => clearTimeout(t);
  }, [attached]);

  const handleDeleteConfirm = useCallback((id: string) => setDeleteConfirm(id), []);
  const cancelDelete = useCallback(() => setDeleteConfirm(null), []);

  const confirmDelete = useCallback(async () => {
    const id = deleteConfirm;
    if (!id) return;
    try {
      onDeleted?.(id);
      await deleteConversation(id);
      setConversations((list) => list.filter((c) => c.id !== id));
      scheduleSync(DELETE_SYNC_DELAY_MS);
    } catch (e) {
      console.error('Failed to delete conversation:', e);
    } finally {
      setDeleteConfirm(null);
    }
  }, [deleteConfirm, onDeleted]);

  const handleAttachToOverlay = useCallback((id: string) => {
    signalConversationSelected(id);
    setAttached(id);
  }, []);

  const handleDownload = useCallback(
    async (
      conversation: ConversationSummary | { id: string; title: string; createdAt: number; updatedAt: number; messageCount?: number },
      event?: { stopPropagation?: () => void },
    ) => {
      event?.stopPropagation?.();
      try {
        const full = await getConversationById(conversation.id);
        const summary: ConversationSummary = { messageCount: 0, preview: null, firstUserMessage: null, ...conversation } as ConversationSummary;
        const source = full ?? summary;
        const saved = downloadConversation(source);
        setDownloaded(conversation.id);
        await saved;
      } catch (e) {
        console.error('Failed to download conversation:', e);
      }
    },
    [],
  );

  return {
    conversations,
    isLoading,
    search,
    setSearch,
    searchSnippets,
    refreshConversations,
    handleDownload,
    handleDeleteConfirm,
    confirmDelete,
    cancelDelete,
    deleteConfirm,
    handleAttachToOverlay,
    isDownloaded: (id: string) => downloaded === id,
    isAttached: (id: string) => attached === id,
  };
}

export type History = ReturnType<typeof useHistory>;
