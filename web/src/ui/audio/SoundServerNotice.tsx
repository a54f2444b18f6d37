import { AlertTriangle } from 'lucide-react';
import { SOUND_SERVER_TEXT } from './soundServer';
import styles from './soundServer.module.css';

// What is wrong when the sound server does not answer, how to start it, and a way to look again.
export function SoundServerNotice({ detail, onRetry, busy = false }: { detail: string; onRetry: () => void; busy?: boolean }) {
  return (
    <div className={styles.notice} role="alert" data-testid="sound-server-notice">
      <strong className={styles.title}>
        <AlertTriangle size={16} aria-hidden="true" />
        {SOUND_SERVER_TEXT.title}
      </strong>
      <p className={styles.text}>{SOUND_SERVER_TEXT.body}</p>
      <p className={styles.text}>{SOUND_SERVER_TEXT.start}</p>
      <ul className={styles.commands}>
        {SOUND_SERVER_TEXT.commands.map(([server, command]) => (
          <li key={server}>
            {server}: <code className={styles.code}>{command}</code>
          </li>
        ))}
      </ul>
      <p className={styles.detail}>{detail}</p>
      <button type="button" className={styles.retry} disabled={busy} onClick={onRetry}>
        {SOUND_SERVER_TEXT.retry}
      </button>
    </div>
  );
}
