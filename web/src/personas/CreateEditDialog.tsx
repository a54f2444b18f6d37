import { useId, useState } from 'react';
import type { Persona } from '../data';
import { Button, Dialog } from '../ui';
import { GenerateSystemPrompt } from './GenerateSystemPrompt';
import styles from './personas.module.css';

export interface CreateEditDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  // The persona to edit; none creates a new one.
  persona: Persona | null;
  // Rejects when saving failed; the dialog then stays open.
  onSave: (name: string, prompt: string) => Promise<void>;
}

export function CreateEditDialog({ open, onOpenChange, persona, onSave }: CreateEditDialogProps) {
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title={persona ? 'Edit Persona' : 'Create Persona'}
      description={
        persona
          ? "Update this persona. It's layered on top of the core system prompt."
          : "Define a persona (your role or scenario) to specialize the assistant. It's added on top of the system prompt."
      }
    >
      {/* Remounted for every opening, so each starts from the persona (or empty). */}
      {open && <PersonaForm key={persona?.id ?? 'new'} persona={persona} onCancel={() => onOpenChange(false)} onSave={onSave} />}
    </Dialog>
  );
}

function PersonaForm({ persona, onCancel, onSave }: { persona: Persona | null; onCancel: () => void; onSave: (name: string, prompt: string) => Promise<void> }) {
  const [name, setName] = useState(persona?.name ?? '');
  const [prompt, setPrompt] = useState(persona?.prompt ?? '');
  const [saving, setSaving] = useState(false);
  const nameId = useId();
  const promptId = useId();
  const ready = name.trim() !== '' && prompt.trim() !== '';

  const save = async () => {
    setSaving(true);
    try {
      await onSave(name, prompt);
    } catch {
      // The page reports it; the dialog stays open with what was typed.
    } finally {
      setSaving(false);
    }
  };

  return (
    <form
      className={styles.form}
      onSubmit={(e) => {
        e.preventDefault();
        if (ready && !saving) void save();
      }}
    >
      <label htmlFor={nameId} className={styles.label}>
        Name
      </label>
      <input id={nameId} className={styles.input} value={name} placeholder="e.g., Code Review Expert, Creative Writer..." onChange={(e) => setName(e.target.value)} />
      <div className={styles.labelRow}>
        <label htmlFor={promptId} className={styles.label}>
          Persona
        </label>
        <GenerateSystemPrompt
          onGenerated={(generatedName, generatedPrompt) => {
            setName(generatedName);
            setPrompt(generatedPrompt);
          }}
        />
      </div>
      <textarea
        id={promptId}
        className={styles.textarea}
        rows={9}
        value={prompt}
        placeholder="e.g. I'm a college student studying for finals. Explain answers simply and quiz me..."
        onChange={(e) => setPrompt(e.target.value)}
      />
      <p className={styles.muted}>Tip: Be specific about tone, expertise level, and response format</p>
      <div className={styles.actions}>
        <Button onClick={onCancel}>Cancel</Button>
        <Button type="submit" variant="primary" disabled={!ready || saving}>
          {saving ? (persona ? 'Updating...' : 'Creating...') : persona ? 'Update' : 'Create'}
        </Button>
      </div>
    </form>
  );
}
