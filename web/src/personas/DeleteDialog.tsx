import { useState } from 'react';
import type { Persona } from '../data';
import { Button, Dialog } from '../ui';
import styles from './personas.module.css';

export function DeleteDialog({
  persona,
  onOpenChange,
  onDelete,
}: {
  persona: Persona | null;
  onOpenChange: (open: boolean) => void;
  // Rejects when the deletion failed; the dialog then stays open.
  onDelete: (persona: Persona) => Promise<void>;
}) {
  const [deleting, setDeleting] = useState(false);

  const confirm = async () => {
    if (!persona) return;
    setDeleting(true);
    try {
      await onDelete(persona);
      onOpenChange(false);
    } catch (error) {
      console.error('Failed to delete system prompt:', error);
    } finally {
      setDeleting(false);
    }
  };

  return (
    <Dialog
      open={persona !== null}
      onOpenChange={onOpenChange}
      title="Delete System Prompt"
      description={persona ? `Are you sure you want to delete "${persona.name}"?` : undefined}
      actions={
        <>
          <Button onClick={() => onOpenChange(false)}>Cancel</Button>
          <Button variant="danger" disabled={deleting} onClick={() => void confirm()}>
            {deleting ? 'Deleting...' : 'Delete'}
          </Button>
        </>
      }
    >
      <p className={styles.muted}>This action cannot be undone. This will permanently delete the system prompt from the database.</p>
    </Dialog>
  );
}
