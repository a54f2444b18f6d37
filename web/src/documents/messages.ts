// Failure texts as the files page shows them.

export function humanizeError(message: string): string {
  const m = (message ?? '').toLowerCase();
  if (m.includes('insufficient_quota') || m.includes('exceeded your current quota')) return 'The AI account is out of credit. Add billing/credits to resume.';
  if (/\b429\b/.test(m) || m.includes('rate limit')) return 'Rate limited by the AI provider. Wait a moment and try again.';
  if (/\b401\b/.test(m) || m.includes('session expired') || m.includes('not signed in')) return 'Your session expired. Sign in again and retry.';
  if (m.includes('unsupported file type')) return 'Unsupported file type. Use PDF, text, markdown, or code files.';
  if (m.includes('too large')) return 'File is too large.';
  if (m.includes('empty or unreadable')) return "The file was empty or couldn't be read.";
  const text = (message ?? '').trim();
  return text.length > 200 ? `${text.slice(0, 200)}…` : text;
}

export const FILE_MOVED = "The original file isn't at that location any more. Upload it again.";

// Why a re-import failed. The back end says "File does not exist: <path>" for a file that moved.
export function reimportReason(message: string): string {
  const m = (message ?? '').toLowerCase();
  if (['does not exist', 'no such file', 'not found', 'os error 2'].some((s) => m.includes(s))) return FILE_MOVED;
  return humanizeError(message);
}

export function plural(n: number, word = 'file'): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

export interface UploadOutcome {
  title: string;
  description: string;
  ok: boolean;
}

// The toast after an upload of several files.
export function uploadOutcome(results: ReadonlyArray<{ label: string; chunks: number; error?: string }>): UploadOutcome {
  const failed = results.filter((r) => r.error !== undefined || r.chunks === 0);
  const added = results.length - failed.length;
  const reasons = failed.map((r) => `${r.label}: ${humanizeError(r.error ?? 'empty or unreadable')}`).join('  •  ');
  if (failed.length === 0) return { ok: true, title: `Added ${plural(added)}`, description: 'Ready to use in chats and interviews.' };
  if (added > 0) return { ok: true, title: `Added ${plural(added)}, but ${failed.length} failed`, description: reasons };
  return { ok: false, title: `Couldn't add ${plural(failed.length)}`, description: reasons };
}
