// Shown while a support session uses another user's account.
import { useState, useSyncExternalStore } from 'react';
import { useAuth } from './AuthProvider';
import { getImpersonatedEmail, subscribeImpersonation } from './auth';
import styles from './signIn.module.css';

export function ImpersonationBanner() {
  const { signOut } = useAuth();
  const email = useSyncExternalStore(subscribeImpersonation, getImpersonatedEmail);
  const [exiting, setExiting] = useState(false);

  if (!email) return null;

  const exit = async () => {
    setExiting(true);
    try {
      // Sign-out removes the marker, which hides the banner.
      await signOut();
    } catch (reason) {
      console.error('Exit impersonation failed:', reason);
    } finally {
      setExiting(false);
    }
  };

  return (
    <div className={styles.banner} role="status" data-testid="impersonation-banner">
      <span>Admin support session — you&apos;re signed in as {email}. Anything you do affects their account.</span>
      <button type="button" className={styles.button} onClick={exit} disabled={exiting}>
        {exiting ? 'Exiting…' : 'Exit impersonation'}
      </button>
    </div>
  );
}
