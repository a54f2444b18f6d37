// The files page body: the document memory's sources (uploads and research briefings) with their
// switches, the upload, re-import, removal and viewer, and the research walkthrough.
import { FileText, Search, Sparkles, Upload } from 'lucide-react';
import { useId } from 'react';
import dayjs from 'dayjs';
import { AlertBanner, Button, Dialog, Empty, Switch } from '../ui';
import { FileResearchWizard } from './FileResearchWizard';
import { FileViewer } from './FileViewer';
import { SEARCH_PLACEHOLDERS, sourceLabel, type FilesTab } from './fileList';
import styles from './files.module.css';
import { isResearchSource } from './ingest';
import type { MemorySource } from './memoryStore';
import { plural } from './messages';
import { useFilesSettings } from './useFilesSettings';

const TABS: Array<{ id: FilesTab; label: string }> = [
  { id: 'all', label: 'All' },
  { id: 'uploads', label: 'Uploads' },
  { id: 'research', label: 'Research' },
];

interface FileEntryProps {
  source: MemorySource;
  enabled: boolean;
  fresh: boolean;
  onView(): void;
  onReimport(): void;
  onToggle(on: boolean): void;
  onRemove(): void;
}

function FileEntry({ source: s, enabled, fresh, onView, onReimport, onToggle, onRemove }: FileEntryProps) {
  const research = isResearchSource(s.source);
  return (
    <li className={styles.entry} data-source={s.source}>
      <div className={styles.entryMain}>
        <div className={styles.entryTitle}>
          <span data-testid="file-label">{sourceLabel(s)}</span>
          <span className={styles.badge}>{research ? 'Research' : 'Upload'}</span>
          {fresh && (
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
        <Button size="sm" onClick={onView}>
          View contents
        </Button>
        {!research && (
          <Button size="sm" onClick={onReimport}>
            Re-import and reformat
          </Button>
        )}
        <label className={styles.switchLabel}>
          <Switch checked={enabled} onCheckedChange={onToggle} label="Use this file globally" />
          Use this file globally
        </label>
        <Button size="sm" variant="danger" onClick={onRemove}>
          Remove
        </Button>
      </div>
    </li>
  );
}

export function FilesSettings() {
  const { sources, shown, counts, empty, tab, query, selection, running, adding, fresh, viewing, removing, ...files } = useFilesSettings();
  const searchId = useId();

  const emptyButtons = {
    walkthrough: (
      <Button key="walkthrough" onClick={() => files.setWizard(true)}>
        <Sparkles size={16} aria-hidden />
        Research walkthrough
      </Button>
    ),
    upload: (
      <Button key="upload" variant="primary" onClick={() => void files.upload()} disabled={adding !== null}>
        <Upload size={16} aria-hidden />
        Upload files
      </Button>
    ),
    research: (
      <Button key="research" variant="primary" onClick={() => files.setWizard(true)}>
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
          <Button onClick={() => files.setWizard(true)}>
            <Sparkles size={16} aria-hidden />
            Research walkthrough
          </Button>
          <Button variant="primary" onClick={() => void files.upload()} disabled={adding !== null}>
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
            <button key={t.id} type="button" role="tab" className={styles.tab} aria-selected={tab === t.id} data-tab={t.id} onClick={() => files.setTab(t.id)}>
              {t.label} ({counts[t.id]})
            </button>
          ))}
        </div>
        <div className={styles.search}>
          <Search size={14} aria-hidden />
          <label htmlFor={searchId} className={styles.srOnly}>
            {SEARCH_PLACEHOLDERS[tab]}
          </label>
          <input id={searchId} className={styles.searchInput} value={query} placeholder={SEARCH_PLACEHOLDERS[tab]} onChange={(e) => files.setQuery(e.target.value)} />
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
          {shown.map((s) => (
            <FileEntry
              key={s.source}
              source={s}
              enabled={selection[s.source] !== false}
              fresh={fresh === s.source}
              onView={() => files.setViewing({ source: s.source, label: sourceLabel(s) })}
              onReimport={() => void files.reimport(s)}
              onToggle={(on) => void files.toggle(s, on)}
              onRemove={() => files.setRemoving(s)}
            />
          ))}
        </ul>
      )}
      {viewing && (
        <FileViewer key={viewing.source} file={viewing} onClose={() => files.setViewing(null)} reloadKey={files.reloadKey} onSaved={() => void files.reload()} />
      )}
      <Dialog
        open={removing !== null}
        onOpenChange={(open) => !open && files.setRemoving(null)}
        title="Remove file"
        description={removing ? `Remove "${sourceLabel(removing)}"? This can't be undone.` : undefined}
        actions={
          <>
            <Button onClick={() => files.setRemoving(null)}>Cancel</Button>
            <Button variant="danger" onClick={() => removing && void files.remove(removing)}>
              Remove
            </Button>
          </>
        }
      />
      <FileResearchWizard open={files.wizard} onOpenChange={files.setWizard} />
    </div>
  );
}
