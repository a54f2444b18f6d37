import { Sparkles } from 'lucide-react';
import { useId, useRef, useState } from 'react';
import { Button, Popover } from '../ui';
import { generateSystemPrompt } from './generatePrompt';
import styles from './personas.module.css';

// "Generate with AI": a description in, a persona name and text out, handed to the dialog.
export function GenerateSystemPrompt({ onGenerated }: { onGenerated: (name: string, prompt: string) => void }) {
  const [open, setOpen] = useState(false);
  const [description, setDescription] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const controller = useRef<AbortController | null>(null);
  const fieldId = useId();

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (!next) {
      controller.current?.abort();
      setError(null);
    }
  };

  const generate = async () => {
    setError(null);
    setBusy(true);
    const abort = new AbortController();
    controller.current = abort;
    const result = await generateSystemPrompt(description, undefined, abort.signal);
    setBusy(false);
    if (abort.signal.aborted) return;
    if (!result.ok) {
      setError(result.error);
      return;
    }
    onGenerated(result.name, result.prompt);
    setDescription('');
    setOpen(false);
  };

  return (
    <Popover
      open={open}
      onOpenChange={onOpenChange}
      trigger={
        <Button size="sm">
          <Sparkles size={14} aria-hidden />
          Generate with AI
        </Button>
      }
    >
      <div className={styles.generate}>
        <h3 className={styles.popoverTitle}>Generate a system prompt</h3>
        <p className={styles.muted}>Describe the AI behavior you want, and your configured AI provider will generate a prompt for you.</p>
        <label htmlFor={fieldId} className={styles.srOnly}>
          Description
        </label>
        <textarea
          id={fieldId}
          className={styles.textarea}
          rows={4}
          value={description}
          placeholder="e.g., I want an AI that helps me with code reviews and focuses on best practices..."
          onChange={(e) => setDescription(e.target.value)}
        />
        {error && (
          <p className={styles.error} role="alert">
            {error}
          </p>
        )}
        <div className={styles.actions}>
          <Button variant="primary" size="sm" disabled={busy} onClick={() => void generate()}>
            {busy ? 'Generating...' : 'Generate'}
          </Button>
        </div>
      </div>
    </Popover>
  );
}
