// The documents the reference panel opens: only files, labelled, and read as their formatted
// body, else as their chunks put back together with each overlap once.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type * as Documents from '../documents';
import type * as Docs from './referenceDocs';

afterEach(() => {
  vi.doUnmock('../documents');
  vi.resetModules();
});

async function withMemory(memory: { sources?: unknown[]; body?: string | null; chunks?: string[] }) {
  vi.resetModules();
  vi.doMock('../documents', async (load) => ({
    ...(await load<typeof Documents>()),
    listMemorySources: vi.fn(async () => memory.sources ?? []),
    getFileDocumentBody: vi.fn(() => memory.body ?? null),
    getChunkTexts: vi.fn(async () => memory.chunks ?? []),
  }));
  return (await import('./referenceDocs')) as typeof Docs;
}

describe('reference documents', () => {
  it('lists the file sources with their labels and origins', async () => {
    const { listReferenceDocs } = await withMemory({
      sources: [
        { source: '/files/cv.pdf', source_label: 'cv.pdf', kind: 'file', chunks: 3, created_at: 5 },
        { source: 'research:acme', source_label: null, kind: 'file', chunks: 1, created_at: 4 },
        { source: 'sess', source_label: 'Session', kind: 'session', chunks: 9, created_at: 3 },
      ],
    });
    expect(await listReferenceDocs()).toEqual([
      { source: '/files/cv.pdf', label: 'cv.pdf', origin: 'upload', chunks: 3, createdAt: 5 },
      { source: 'research:acme', label: 'research:acme', origin: 'research', chunks: 1, createdAt: 4 },
    ]);
  });

  it('reads the formatted body when there is one', async () => {
    const { loadReferenceDoc } = await withMemory({ body: '# Formatted', chunks: ['raw'] });
    expect(await loadReferenceDoc('/files/cv.pdf')).toBe('# Formatted');
  });

  it('puts chunks that overlap back together with the overlap once, and skips empty ones', async () => {
    const text = Array.from({ length: 60 }, (_, i) => `Sentence number ${i} of the notes.`).join(' ');
    const { CHUNK_OVERLAP } = await import('../documents');
    // Two chunks of one text: the second starts with the last CHUNK_OVERLAP characters of the first.
    const first = text.slice(0, 1000);
    const second = text.slice(1000 - CHUNK_OVERLAP);
    const { loadReferenceDoc } = await withMemory({ chunks: [first, '  ', second, 'An unrelated note.'] });
    expect(await loadReferenceDoc('/files/notes.txt')).toBe(`${text}\n\nAn unrelated note.`);
  });
});
