import { Sparkles } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { useAuth } from '../backend';
import { STORAGE_KEYS } from '../data';
import { Button, PageLayout, toast } from '../ui';
import { formatStoredDate } from './personaList';
import { ProfileBuilder } from './ProfileBuilder';
import { getUserProfile, setUserProfile } from './profile';
import styles from './personas.module.css';
import { useSyncedKeys } from './useSyncedKeys';

const SAVED_NOTE_MS = 2000;

function AccountCard() {
  const auth = useAuth();
  const email = auth.user?.email ?? '';
  const since = auth.user?.created_at ? formatStoredDate(auth.user.created_at) : '';
  return (
    <section className={styles.panel} aria-label="Account">
      <div className={styles.account}>
        <span className={styles.avatar} aria-hidden>
          {(email.slice(0, 2) || '–').toUpperCase()}
        </span>
        <div className={styles.accountText}>
          <strong data-testid="profile-email">{email || '–'}</strong>
          {since && <span className={styles.muted}>Member since {since}</span>}
        </div>
        {auth.isSignedIn && <Button onClick={() => void auth.signOut().catch((error: unknown) => console.error('Sign out failed:', error))}>Sign out</Button>}
      </div>
    </section>
  );
}

export interface ProfilePageProps {
  // The account's closing section, which the settings own (the route hands it in).
  accountSection?: ReactNode;
}

export function ProfilePage({ accountSection }: ProfilePageProps = {}) {
  const [text, setText] = useState(getUserProfile);
  const [saved, setSaved] = useState(false);
  const [building, setBuilding] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const fieldId = useId();

  useSyncedKeys([STORAGE_KEYS.USER_PROFILE], () => setText(getUserProfile()));
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const store = (value: string) => {
    setText(value);
    void setUserProfile(value);
    setSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), SAVED_NOTE_MS);
  };

  return (
    <PageLayout title="Profile">
      <AccountCard />
      <section className={styles.panel} aria-labelledby={`${fieldId}-title`}>
        <div className={styles.sectionHead}>
          <div>
            <h2 id={`${fieldId}-title`} className={styles.sectionTitle}>
              About you
            </h2>
            <p className={styles.muted}>Facts the assistant always knows: name, role, projects, and how you like answers.</p>
          </div>
          <Button onClick={() => setBuilding(true)}>
            <Sparkles size={14} aria-hidden />
            Build with AI
          </Button>
        </div>
        <label htmlFor={fieldId} className={styles.srOnly}>
          About you
        </label>
        <textarea
          id={fieldId}
          className={styles.textarea}
          rows={8}
          value={text}
          placeholder="e.g. I'm John, a software engineer. I worked at Stripe on payments infrastructure. I prefer concise, direct answers."
          onChange={(e) => store(e.target.value)}
        />
        <div className={styles.labelRow}>
          {!text.trim() ? <p className={styles.hint}>The assistant reads this as background in every answer, so it can speak for you.</p> : <span />}
          {saved && (
            <span className={styles.saved} role="status">
              Saved.
            </span>
          )}
        </div>
      </section>
      {accountSection && <div className={styles.section}>{accountSection}</div>}
      <ProfileBuilder
        open={building}
        onOpenChange={setBuilding}
        onSaved={(compiled) => {
          store(compiled);
          toast('Profile updated', { description: 'Saved what the assistant knows about you.' });
        }}
      />
    </PageLayout>
  );
}
