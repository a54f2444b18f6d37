import { useId, useState } from 'react';
import { Button, Dialog } from '../ui';
import styles from './personas.module.css';
import type { PersonaTemplate } from './templates';

export interface TemplateEdit {
  name: string;
  prompt: string;
}

// The preview of one template: its text, an editable copy on "Edit", and "Use this prompt".
export function TemplatePreviewDialog({
  template,
  onOpenChange,
  onUse,
}: {
  template: PersonaTemplate | null;
  onOpenChange: (open: boolean) => void;
  onUse: (template: PersonaTemplate, edit: TemplateEdit | null) => Promise<void>;
}) {
  return (
    <Dialog open={template !== null} onOpenChange={onOpenChange} title={template?.title ?? ''} description={template?.category}>
      {template && <Preview key={template.id} template={template} onCancel={() => onOpenChange(false)} onUse={onUse} />}
    </Dialog>
  );
}

function Preview({
  template,
  onCancel,
  onUse,
}: {
  template: PersonaTemplate;
  onCancel: () => void;
  onUse: (template: PersonaTemplate, edit: TemplateEdit | null) => Promise<void>;
}) {
  const [edit, setEdit] = useState<TemplateEdit | null>(null);
  const [using, setUsing] = useState(false);
  const nameId = useId();
  const promptId = useId();
  const blank = edit !== null && (!edit.name.trim() || !edit.prompt.trim());

  const use = async () => {
    setUsing(true);
    try {
      await onUse(template, edit);
    } finally {
      setUsing(false);
    }
  };

  return (
    <div className={styles.form}>
      {edit ? (
        <>
          <div>
            <h3 className={styles.popoverTitle}>Edit</h3>
            <p className={styles.muted}>Changes only affect your copy.</p>
          </div>
          <label htmlFor={nameId} className={styles.label}>
            Name
          </label>
          <input id={nameId} className={styles.input} value={edit.name} onChange={(e) => setEdit({ ...edit, name: e.target.value })} />
          <label htmlFor={promptId} className={styles.label}>
            System Prompt
          </label>
          <textarea id={promptId} className={styles.textarea} rows={10} value={edit.prompt} onChange={(e) => setEdit({ ...edit, prompt: e.target.value })} />
        </>
      ) : (
        <pre className={styles.previewText}>{template.prompt}</pre>
      )}
      <div className={styles.actions}>
        {!edit && <Button onClick={() => setEdit({ name: template.title, prompt: template.prompt })}>Edit</Button>}
        <Button onClick={onCancel}>Cancel</Button>
        <Button variant="primary" disabled={using || blank} onClick={() => void use()}>
          {using ? 'Using…' : edit ? 'Use this copy' : 'Use this prompt'}
        </Button>
      </div>
    </div>
  );
}
