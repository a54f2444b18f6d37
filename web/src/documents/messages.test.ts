// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { emptyState, filterSources, tabCounts } from './fileList';
import type { MemorySource } from './memoryStore';
import { FILE_MOVED, humanizeError, reimportReason, uploadOutcome } from './messages';

describe('humanizeError', () => {
  it.each([
    ['Embedding request failed (429): {"error":{"code":"insufficient_quota"}}', 'The AI account is out of credit. Add billing/credits to resume.'],
    ['You exceeded your current quota', 'The AI account is out of credit. Add billing/credits to resume.'],
    ['Backend embeddings error 429: slow down', 'Rate limited by the AI provider. Wait a moment and try again.'],
    ['Rate limit reached', 'Rate limited by the AI provider. Wait a moment and try again.'],
    ['Backend embeddings error 401: ', 'Your session expired. Sign in again and retry.'],
    ['Not signed in.', 'Your session expired. Sign in again and retry.'],
    ['Your session expired. Please sign in again.', 'Your session expired. Sign in again and retry.'],
    ["Unsupported file type 'bak'. Only plain-text, code, and markdown files are supported.", 'Unsupported file type. Use PDF, text, markdown, or code files.'],
    ['File is too large (15728641 bytes). Max supported is 15728640 bytes.', 'File is too large.'],
    ['File is empty or unreadable', "The file was empty or couldn't be read."],
    ['error 4290 happened', 'error 4290 happened'],
    ['  plain reason  ', 'plain reason'],
    ['x'.repeat(201), `${'x'.repeat(200)}…`],
  ])('%s', (message, expected) => {
    expect(humanizeError(message)).toBe(expected);
  });

  it('says a moved file is not there any more, whatever words the reader used', () => {
    for (const m of ['File does not exist: /home/u/cv.pdf', 'No such file or directory', 'not found', 'os error 2']) {
      expect(reimportReason(m)).toBe(FILE_MOVED);
    }
    expect(reimportReason('File is too large (1 bytes).')).toBe('File is too large.');
  });
});

describe('the upload toast', () => {
  it.each([
    [[{ label: 'a.txt', chunks: 2 }], 'Added 1 file', 'Ready to use in chats and interviews.'],
    [
      [
        { label: 'a.txt', chunks: 2 },
        { label: 'b.md', chunks: 1 },
      ],
      'Added 2 files',
      'Ready to use in chats and interviews.',
    ],
    [
      [
        { label: 'a.txt', chunks: 2 },
        { label: 'b.bak', chunks: 0, error: "Unsupported file type 'bak'." },
      ],
      'Added 1 file, but 1 failed',
      'b.bak: Unsupported file type. Use PDF, text, markdown, or code files.',
    ],
    [
      [
        { label: 'a.txt', chunks: 0, error: 'File is empty or unreadable' },
        { label: 'b', chunks: 0, error: 'QuotaExceededError: The quota has been exceeded.' },
      ],
      "Couldn't add 2 files",
      "a.txt: The file was empty or couldn't be read.  •  b: QuotaExceededError: The quota has been exceeded.",
    ],
  ])('%#', (results, title, description) => {
    expect(uploadOutcome(results)).toMatchObject({ title, description });
  });
});

describe('the list', () => {
  const src = (source: string, label: string | null): MemorySource => ({ source, source_label: label, kind: 'file', chunks: 1, created_at: 1 });
  const sources = [src('/home/u/CV.pdf', 'CV.pdf'), src('research:abc-1', 'Interview prep · Acme'), src('/notes/x.md', null)];

  it('splits uploads from research and searches labels (else sources) case-insensitively', () => {
    expect(tabCounts(sources)).toEqual({ all: 3, uploads: 2, research: 1 });
    expect(filterSources(sources, 'research', '').map((s) => s.source)).toEqual(['research:abc-1']);
    expect(filterSources(sources, 'all', 'ACME').map((s) => s.source)).toEqual(['research:abc-1']);
    expect(filterSources(sources, 'uploads', 'notes/X').map((s) => s.source)).toEqual(['/notes/x.md']);
    expect(filterSources(sources, 'uploads', 'acme')).toEqual([]);
  });

  it.each([
    ['all', false, 'Nothing here yet. Upload a document or start the research walkthrough.', ['walkthrough', 'upload']],
    ['uploads', false, 'No uploaded files yet.', ['upload']],
    ['research', false, 'No research briefings yet.', ['research']],
    ['research', true, 'No matches for this search.', []],
  ] as const)('empty %s (searching: %s)', (tab, searching, text, buttons) => {
    expect(emptyState(tab, searching)).toEqual({ text, buttons });
  });
});
