import { useState } from 'react';
import { backendDeleteAccount, useAuth } from '../../backend';
import { errorText } from '../../bridge';
import { Button, Dialog } from '../../ui';
import { SettingsSection } from './SettingsSection';
import { DELETE_WORD, deleteConfirmed } from './settingsText';
import styles from './settings.module.css';

// Closing the account, behind a typed confirmation.
export function DeleteAccount() {
  const { isSignedIn, user, signOut } = useAuth();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const close = () => {
    setOpen(false);
    setTyped('');
    setError(null);
  };
  const confirm = async () => {
    setDeleting(true);
    setError(null);
    try {
      await backendDeleteAccount();
      // The account is gone: its last synchronisation would only hand the local rows to it.
      await signOut({ skipSync: true });
      close();
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      setDeleting(false);
    }
  };

  return (
    <SettingsSection title="Delete account" testId="delete-account">
      {isSignedIn ? (
        <p className={styles.muted}>Deleting your account closes it at once and signs you out on every device. Your data is erased within 30 days.</p>
      ) : (
        <p className={styles.muted}>Sign in to delete your account.</p>
      )}
      <Button variant="danger" disabled={!isSignedIn} title="Close your account and delete your data" onClick={() => setOpen(true)}>
        Delete my account
      </Button>
      <Dialog
        open={open}
        onOpenChange={(next) => {
          if (!next && !deleting) close();
        }}
        title="Delete your account"
        description={`This permanently closes ${user?.email ?? 'your account'} and deletes its data.`}
        actions={
          <>
            <Button onClick={close} disabled={deleting}>
              Cancel
            </Button>
            <Button variant="danger" disabled={!deleteConfirmed(typed) || deleting} onClick={() => void confirm()}>
              {deleting ? 'Deleting…' : 'Delete my account'}
            </Button>
          </>
        }
      >
        <label className={styles.stack}>
          <span>
            Type <strong>{DELETE_WORD}</strong> to confirm
          </span>
          <input className={styles.field} value={typed} onChange={(e) => setTyped(e.target.value)} autoComplete="off" />
        </label>
        {error && (
          <p className={styles.message} data-kind="error" role="alert">
            {error}
          </p>
        )}
      </Dialog>
    </SettingsSection>
  );
}
