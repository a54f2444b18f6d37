// The state of the files page: the file sources of the document memory and their switches, the
// tab and the search, the research jobs running, and the upload, re-import, switch and removal.
// The list is read again after each change, after a synchronisation and when a research ends
// (whose briefing is then opened).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText, openFiles } from '../bridge';
import { STORAGE_KEYS, SYNC_EVENT, onSyncedKeys } from '../data';
import { toast, useWindowEvent } from '../ui';
import { FILE_SELECTION_CHANGED_EVENT, readSelection, setFileEnabled } from './bodies';
import type { ViewedFile } from './FileViewer';
import { TEXT_FILE_FILTERS, emptyState, filterSources, sourceLabel, tabCounts, type FilesTab } from './fileList';
import { ingestFile, removeFileDocument } from './ingest';
import { listMemorySources, type MemorySource } from './memoryStore';
import { humanizeError, reimportReason, uploadOutcome } from './messages';
import { RESEARCH_DONE_EVENT, getActiveFileResearchCount, subscribeFileResearch } from './research';

async function loadSources(): Promise<MemorySource[]> {
  return (await listMemorySources(null, true)).filter((s) => s.kind === 'file');
}

export function useFilesSettings() {
  const [sources, setSources] = useState<MemorySource[] | null>(null);
  const [tab, setTab] = useState<FilesTab>('all');
  const [query, setQuery] = useState('');
  const [selection, setSelection] = useState(readSelection);
  const [running, setRunning] = useState(getActiveFileResearchCount);
  const [adding, setAdding] = useState<number | null>(null);
  const [fresh, setFresh] = useState<string | null>(null);
  const [viewing, setViewing] = useState<ViewedFile | null>(null);
  const [reloadKey, setReloadKey] = useState(0);
  const [removing, setRemoving] = useState<MemorySource | null>(null);
  const [wizard, setWizard] = useState(false);
  // One upload at a time, from the file chooser's opening to the last file read: every upload
  // button ends up here.
  const uploading = useRef(false);

  const reload = useCallback(async () => {
    try {
      setSources(await loadSources());
    } catch (reason) {
      console.warn("Couldn't list the files:", reason);
      setSources((s) => s ?? []);
    }
  }, []);

  useEffect(() => {
    let live = true;
    loadSources().then(
      (list) => live && setSources(list),
      (reason: unknown) => {
        console.warn("Couldn't list the files:", reason);
        if (live) setSources([]);
      },
    );
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => subscribeFileResearch(setRunning), []);
  useEffect(() => onSyncedKeys([STORAGE_KEYS.FILE_SELECTION], () => setSelection(readSelection())), []);
  useWindowEvent(FILE_SELECTION_CHANGED_EVENT, () => setSelection(readSelection()));
  useWindowEvent(SYNC_EVENT, (e) => {
    if ((e as CustomEvent<{ status?: string }>).detail?.status === 'success') void reload();
  });
  useWindowEvent(RESEARCH_DONE_EVENT, (e) => {
    const detail = (e as CustomEvent<{ source?: string; label?: string }>).detail;
    if (!detail?.source) return;
    setFresh(detail.source);
    setTab('research');
    setViewing({ source: detail.source, label: detail.label ?? '' });
    void reload();
  });

  const all = useMemo(() => sources ?? [], [sources]);
  const shown = useMemo(() => filterSources(all, tab, query), [all, tab, query]);
  const counts = tabCounts(all);

  const upload = async () => {
    if (uploading.current) return;
    uploading.current = true;
    try {
      await uploadFiles();
    } finally {
      uploading.current = false;
    }
  };

  const uploadFiles = async () => {
    let paths: string[] | null;
    try {
      paths = await openFiles({ title: 'Add files', filters: TEXT_FILE_FILTERS });
    } catch (reason) {
      toast("Couldn't add files", { description: humanizeError(errorText(reason)), variant: 'error' });
      return;
    }
    if (!paths || paths.length === 0) return;
    setAdding(paths.length);
    try {
      const results = [];
      for (const path of paths) results.push(await ingestFile(path));
      const outcome = uploadOutcome(results);
      toast(outcome.title, { description: outcome.description, variant: outcome.ok ? 'success' : 'error' });
      if (outcome.ok && results.every((r) => !r.error)) setTab('uploads');
    } catch (reason) {
      toast("Couldn't add files", { description: humanizeError(errorText(reason)), variant: 'error' });
    } finally {
      setAdding(null);
      await reload();
    }
  };

  const reimport = async (s: MemorySource) => {
    const label = sourceLabel(s);
    const result = await ingestFile(s.source);
    if (result.error) {
      toast("Couldn't re-import", { description: reimportReason(result.error), variant: 'error' });
      return;
    }
    toast('Reformatted', { description: `${label} was re-read and tidied up.` });
    if (viewing?.source === s.source) setReloadKey((k) => k + 1);
    await reload();
  };

  const toggle = async (s: MemorySource, enabled: boolean) => {
    await setFileEnabled(s.source, enabled);
    setSelection(readSelection());
    toast(enabled ? 'Using file globally' : 'File turned off', { description: sourceLabel(s) });
  };

  const remove = async (s: MemorySource) => {
    setRemoving(null);
    try {
      await removeFileDocument(s.source);
      toast('File removed', { description: sourceLabel(s) });
      if (viewing?.source === s.source) setViewing(null);
    } catch (reason) {
      toast("Couldn't remove", { description: humanizeError(errorText(reason)), variant: 'error' });
    }
    await reload();
  };

  return {
    // null until the first listing.
    sources,
    shown,
    counts,
    empty: emptyState(tab, query.trim() !== ''),
    tab,
    setTab,
    query,
    setQuery,
    // Whether each source is switched on (a source not in it is).
    selection,
    running,
    // How many files are being added, null when none.
    adding,
    // The briefing of the research that ended last.
    fresh,
    viewing,
    setViewing,
    reloadKey,
    removing,
    setRemoving,
    wizard,
    setWizard,
    reload,
    upload,
    reimport,
    toggle,
    remove,
  };
}
