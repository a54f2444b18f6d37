// The files page body: the document memory's sources (uploads and research briefings) with their
// switches, the upload, re-import, removal and viewer, and the research walkthrough.
import { FileText, Search, Sparkles, Upload } from 'lucide-react';
import { useCallback, useEffect, useId, useMemo, useRef, useState } from 'react';
import dayjs from 'dayjs';
import { errorText, openFiles } from '../bridge';
import { STORAGE_KEYS, SYNC_EVENT, onSyncedKeys } from '../data';
import { AlertBanner, Button, Dialog, Empty, Switch, toast, useWindowEvent } from '../ui';
import { FILE_SELECTION_CHANGED_EVENT, readSelection, setFileEnabled } from './bodies';
import { FileResearchWizard } from './FileResearchWizard';
import { FileViewer, type ViewedFile } from './FileViewer';
import { SEARCH_PLACEHOLDERS, TEXT_FILE_FILTERS, emptyState, filterSources, sourceLabel, tabCounts, type FilesTab } from './fileList';
import styles from './files.module.css';
import { ingestFile, isResearchSource, removeFileDocument } from './ingest';
import { listMemorySources, type MemorySource } from './memoryStore';
import { humanizeError, plural, reimportReason, uploadOutcome } from './messages';
import { RESEARCH_DONE_EVENT, getActiveFileResearchCount, subscribeFileResearch } from './research';

const TABS: Array<{ id: FilesTab; label: string }> = [
  { id: 'all', label: 'All' },
  { id: 'uploads', label: 'Uploads' },
  { id: 'research', label: 'Research' },
];

async function loadSources(): Promise<MemorySource[]> {
  return (await listMemorySources(null, true)).filter((s) => s.kind === 'file');
}

export function FilesSettings() {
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
  const searchId = useId();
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

  const empty = emptyState(tab, query.trim() !== '');
  const emptyButtons = {
    walkthrough: (
      <Button key="walkthrough" onClick={() => setWizard(true)}>
        <Sparkles size={16} aria-hidden />
        Research walkthrough
      </Button>
    ),
    upload: (
      <Button key="upload" variant="primary" onClick={() => void upload()} disabled={adding !== null}>
        <Upload size={16} aria-hidden />
        Upload files
      </Button>
    ),
    research: (
      <Button key="research" variant="primary" onClick={() => setWizard(true)}>
        <Sparkles size={16} aria-hidden />
        Start research
      </Button>
    ),
  };

  return (
    <div data-testid="files-page">
      <div className={styles.intro}>
        <div className={styles.introText}>
          <h2>Ground chats & interviews with real context</h2>
          <p className={styles.muted}>
            Upload your resume, notes or job descriptions, or research a person or company. Files you keep on are used in every chat and interview.
          </p>
        </div>
        <div className={styles.buttons}>
          <Button onClick={() => setWizard(true)}>
            <Sparkles size={16} aria-hidden />
            Research walkthrough
          </Button>
          <Button variant="primary" onClick={() => void upload()} disabled={adding !== null}>
            <Upload size={16} aria-hidden />
            Upload files
          </Button>
        </div>
      </div>
      {running > 0 && (
        <AlertBanner
          variant="loading"
          title={running === 1 ? 'Research running in the background…' : `${running} research jobs running…`}
          description="You can leave this page. We'll notify you when each one is ready; then you can open it to review what was gathered."
        />
      )}
      {adding !== null && <AlertBanner variant="loading" title={`Adding ${plural(adding)}…`} description="This only takes a moment." />}
      <div className={styles.toolbar}>
        <div className={styles.tabs} role="tablist" aria-label="Files">
          {TABS.map((t) => (
            <button key={t.id} type="button" role="tab" className={styles.tab} aria-selected={tab === t.id} data-tab={t.id} onClick={() => setTab(t.id)}>
              {t.label} ({counts[t.id]})
            </button>
          ))}
        </div>
        <div className={styles.search}>
          <Search size={14} aria-hidden />
          <label htmlFor={searchId} className={styles.srOnly}>
            {SEARCH_PLACEHOLDERS[tab]}
          </label>
          <input id={searchId} className={styles.searchInput} value={query} placeholder={SEARCH_PLACEHOLDERS[tab]} onChange={(e) => setQuery(e.target.value)} />
        </div>
      </div>
      {sources === null ? (
        <Empty loading />
      ) : shown.length === 0 ? (
        <div data-testid="files-empty">
          <Empty icon={<FileText size={28} aria-hidden />} title={empty.text} />
          <div className={styles.buttons}>{empty.buttons.map((b) => emptyButtons[b])}</div>
        </div>
      ) : (
        <ul className={styles.list} data-testid="files-list">
          {shown.map((s) => {
            const label = sourceLabel(s);
            const research = isResearchSource(s.source);
            const enabled = selection[s.source] !== false;
            return (
              <li key={s.source} className={styles.entry} data-source={s.source}>
                <div className={styles.entryMain}>
                  <div className={styles.entryTitle}>
                    <span data-testid="file-label">{label}</span>
                    <span className={styles.badge}>{research ? 'Research' : 'Upload'}</span>
                    {fresh === s.source && (
                      <span className={styles.badge} data-badge="new">
                        New
                      </span>
                    )}
                  </div>
                  <span className={styles.hint}>
                    {dayjs(s.created_at).format('MMM D, YYYY')} · {enabled ? 'used globally' : 'not in use'}
                  </span>
                </div>
                <div className={styles.actions}>
                  <Button size="sm" onClick={() => setViewing({ source: s.source, label })}>
                    View contents
                  </Button>
                  {!research && (
                    <Button size="sm" onClick={() => void reimport(s)}>
                      Re-import and reformat
                    </Button>
                  )}
                  <label className={styles.switchLabel}>
                    <Switch checked={enabled} onCheckedChange={(on) => void toggle(s, on)} label="Use this file globally" />
                    Use this file globally
                  </label>
                  <Button size="sm" variant="danger" onClick={() => setRemoving(s)}>
                    Remove
                  </Button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {viewing && <FileViewer key={viewing.source} file={viewing} onClose={() => setViewing(null)} reloadKey={reloadKey} onSaved={() => void reload()} />}
      <Dialog
        open={removing !== null}
        onOpenChange={(open) => !open && setRemoving(null)}
        title="Remove file"
        description={removing ? `Remove "${sourceLabel(removing)}"? This can't be undone.` : undefined}
        actions={
          <>
            <Button onClick={() => setRemoving(null)}>Cancel</Button>
            <Button variant="danger" onClick={() => removing && void remove(removing)}>
              Remove
            </Button>
          </>
        }
      />
      <FileResearchWizard open={wizard} onOpenChange={setWizard} />
    </div>
  );
}
