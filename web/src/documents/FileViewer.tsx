// The contents of one document: its formatted body, readable, and editable as rich text. Saving
// stores the edited text as the document (chunked and embedded again under the same source).
import { useEffect, useState } from 'react';
import { Button, Dialog, Markdown, RichTextEditor, toast } from '../ui';
import { joinChunks } from './chunks';
import styles from './files.module.css';
import { ensureFormattedDocumentBody, ingestTextDocument, isResearchSource } from './ingest';
import { getChunkTexts } from './memoryStore';

export interface ViewedFile {
  source: string;
  label: string;
}

async function loadBody(source: string): Promise<string> {
  const body = await ensureFormattedDocumentBody(source);
  if (body && body.trim() !== '') return body;
  return joinChunks(await getChunkTexts(source));
}

export function FileViewer({ file, onClose, reloadKey = 0, onSaved }: { file: ViewedFile | null; onClose: () => void; reloadKey?: number; onSaved?: () => void }) {
  const [body, setBody] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const [saving, setSaving] = useState(false);
  const source = file?.source ?? null;

  // Mounted per document (keyed by its source); a re-import reloads it unless it is being edited.
  useEffect(() => {
    if (!source || editing) return;
    let live = true;
    loadBody(source).then(
      (text) => live && setBody(text),
      (reason: unknown) => {
        console.warn("Couldn't load the document:", reason);
        if (live) setBody('');
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- leaving the editor must not reload what was just saved
  }, [source, reloadKey]);

  if (!file) return null;
  const research = isResearchSource(file.source);

  const save = async () => {
    if (draft.trim() === '') {
      toast('Nothing to save', { description: 'Add some content before saving.', variant: 'info' });
      return;
    }
    setSaving(true);
    const result = await ingestTextDocument({ source: file.source, label: file.label, text: draft });
    setSaving(false);
    if (result.error) {
      toast("Couldn't save", { description: result.error.slice(0, 160), variant: 'error' });
      return;
    }
    toast('Saved', { description: 'Updates are ready for chats and interviews.' });
    setEditing(false);
    setBody(await loadBody(file.source));
    onSaved?.();
  };

  return (
    <Dialog
      wide
      open
      onOpenChange={(open) => !open && onClose()}
      title={file.label || 'Contents'}
      description={
        editing
          ? 'Edit with rich text: headings, lists, and emphasis. Saving updates what the assistant uses.'
          : research
            ? 'Research briefing in readable format. Edit anytime to add or correct details.'
            : 'Uploaded content in readable format. Edit to refine what’s used in chats and interviews.'
      }
      actions={
        editing ? (
          <>
            <Button onClick={() => setEditing(false)} disabled={saving}>
              Cancel
            </Button>
            <Button variant="primary" onClick={() => void save()} disabled={saving}>
              {saving ? 'Saving…' : 'Save changes'}
            </Button>
          </>
        ) : (
          <Button
            variant="primary"
            disabled={body === null}
            onClick={() => {
              setDraft(body ?? '');
              setEditing(true);
            }}
          >
            Edit
          </Button>
        )
      }
    >
      <div data-testid="file-viewer">
        {editing ? (
          <RichTextEditor value={draft} onChange={setDraft} placeholder="Write or paste content…" minHeight={320} />
        ) : body === null ? (
          <p className={styles.muted}>Loading…</p>
        ) : body.trim() === '' ? (
          <p className={styles.muted}>No content found.</p>
        ) : (
          <div className={styles.viewer} data-testid="file-body">
            <Markdown>{body}</Markdown>
          </div>
        )}
      </div>
    </Dialog>
  );
}
