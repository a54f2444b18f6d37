// Shown while a support session uses another user's account.
import { useEffect, useState } from 'react';
import { useAuth } from './AuthProvider';
import { getImpersonatedEmail, IMPERSONATE_FLAG } from './auth';

export function ImpersonationBanner() {
  const { session, signOut } = useAuth();
  const [email, setEmail] = useState<string | null>(() => getImpersonatedEmail());
  const [exiting, setExiting] = useState(false);

  // The marker changes with the session, and in the other window through the storage event.
  useEffect(() => setEmail(getImpersonatedEmail()), [session]);
  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === IMPERSONATE_FLAG) setEmail(getImpersonatedEmail());
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);

  if (!email) return null;

  const exit = async () => {
    setExiting(true);
    try {
      await signOut();
      setEmail(null);
    } catch (reason) {
      console.error('Exit impersonation failed:', reason);
    } finally {
      setExiting(false);
    }
  };

  return (
    <div className="impersonation-banner" role="status">
      <span>
        Admin support session — you&apos;re signed in as {email}. Anything you do affects their account.
      </span>
      <button type="button" onClick={exit} disabled={exiting}>
        {exiting ? 'Exiting…' : 'Exit impersonation'}
      </button>
    </div>
  );
}
