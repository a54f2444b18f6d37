// The sources an answer used, under it: "Using" and a chip per kind of source, with their
// snippets behind a "details" toggle.
import { FileText, Globe, MessageSquareText, User } from 'lucide-react';
import { useState } from 'react';
import type { Citation } from '../../data';
import styles from './scorecard.module.css';

export function fileTitle(c: Citation): string {
  const t = c.title.replace(/^\s*File:\s*/i, '').trim();
  return t || 'File';
}

function webTitle(c: Citation): string {
  return c.title.trim() || c.url || 'Web';
}

export function ContextUsed({ citations, compact = false }: { citations?: readonly Citation[] | null; compact?: boolean }) {
  const [open, setOpen] = useState(false);
  const list = citations ?? [];
  const transcript = list.find((c) => c.type === 'transcript');
  const profile = list.find((c) => c.type === 'profile');
  const files = list.filter((c) => c.type === 'file');
  const web = list.filter((c) => c.type === 'web');
  if (!transcript && !profile && files.length === 0 && web.length === 0) return null;
  const hasSnippets = [transcript, profile, ...files, ...web].some((c) => c && c.snippet && c.snippet.trim() !== '');

  return (
    <div className={`${styles.contextUsed} ${compact ? styles.compact : ''}`} data-testid="context-used">
      <div className={styles.contextChips}>
        <span className={styles.muted}>Using</span>
        {transcript && (
          <span className={styles.contextChip}>
            <MessageSquareText size={11} aria-hidden="true" /> Transcript
          </span>
        )}
        {profile && (
          <span className={styles.contextChip}>
            <User size={11} aria-hidden="true" /> Profile
          </span>
        )}
        {files.map((c) => (
          <span key={`file-${c.n}-${c.title}`} className={styles.contextChip}>
            <FileText size={11} aria-hidden="true" /> {fileTitle(c)}
          </span>
        ))}
        {web.length > 0 && (
          <span className={styles.contextChip}>
            <Globe size={11} aria-hidden="true" /> Web ({web.length})
          </span>
        )}
        {hasSnippets && (
          <button type="button" className={styles.linkButton} aria-expanded={open} onClick={() => setOpen(!open)}>
            details
          </button>
        )}
      </div>
      {open && (
        <ul className={styles.contextDetails}>
          {transcript && (
            <li>
              <strong>Conversation transcript</strong>
              {transcript.snippet && <p>{transcript.snippet}</p>}
            </li>
          )}
          {profile && (
            <li>
              <strong>Your profile</strong>
              {profile.snippet && <p>{profile.snippet}</p>}
            </li>
          )}
          {files.map((c) => (
            <li key={`d-file-${c.n}-${c.title}`}>
              <strong>{fileTitle(c)}</strong>
              {c.snippet && <p>{c.snippet}</p>}
            </li>
          ))}
          {web.map((c) => (
            <li key={`d-web-${c.n}-${c.url ?? c.title}`}>
              <strong>{webTitle(c)}</strong>
              {c.snippet && <p>{c.snippet}</p>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
