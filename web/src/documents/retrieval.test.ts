// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { MemoryHit } from './memoryStore';
import { CONTEXT_FOOTER, CONTEXT_HEADER, DEFAULT_MEMORY_SETTINGS, buildContext, readMemorySettings } from './retrieval';

const hit = (content: string, source: string | null, label: string | null): MemoryHit => ({
  score: 0.9,
  record: { id: 'm', kind: 'file', content, source, source_label: label, embedding: null, created_at: 1, session_id: null },
});

describe('the context block', () => {
  it('with a profile only: the profile part and citation 0', () => {
    const profile = `I lead ${'a team '.repeat(60)}`;
    const ctx = buildContext(profile, [], []);
    expect(ctx.text).toBe([CONTEXT_HEADER, `About the user:\n${profile}`, CONTEXT_FOOTER].join('\n\n'));
    expect(ctx.citations).toEqual([{ n: 0, type: 'profile', title: 'Your profile', snippet: `${profile.trim().slice(0, 280)}…` }]);
  });

  it('numbers files from 1 and the web after them', () => {
    const ctx = buildContext(
      '',
      [hit('Chunk  one\ntext', '/cv.pdf', 'cv.pdf'), hit('x'.repeat(800), '/notes.md', null), hit('third', null, null)],
      [
        { title: 'Acme', url: 'https://acme.example', description: 'About Acme', markdown: '' },
        { title: '', url: 'https://b.example', description: 'd', markdown: 'Body  text' },
      ],
    );
    expect(ctx.text).toBe(
      [
        CONTEXT_HEADER,
        `Relevant files (cite with [n]):\n[1] (File: cv.pdf) Chunk one text\n[2] (File: /notes.md) ${'x'.repeat(700)}…\n[3] (File: unknown) third`,
        'Live web search results (cite with [n]):\n[4] Acme (https://acme.example)\nAbout Acme\n\n[5]  (https://b.example)\nBody text',
        CONTEXT_FOOTER,
      ].join('\n\n'),
    );
    expect(ctx.citations.map((c) => [c.n, c.type, c.title])).toEqual([
      [1, 'file', 'File: cv.pdf'],
      [2, 'file', 'File: /notes.md'],
      [3, 'file', 'File: unknown'],
      [4, 'web', 'Acme'],
      [5, 'web', 'https://b.example'],
    ]);
    expect(ctx.citations[4]).toMatchObject({ url: 'https://b.example', snippet: 'Body text' });
  });

  it('is empty when nothing was found', () => {
    expect(buildContext('  ', [], [])).toEqual({ text: '', citations: [] });
  });
});

describe('memory settings', () => {
  it.each([
    [null, DEFAULT_MEMORY_SETTINGS],
    ['not json', DEFAULT_MEMORY_SETTINGS],
    ['[1,2]', DEFAULT_MEMORY_SETTINGS],
    ['{"topK": 8, "webSearchEnabled": true}', { ...DEFAULT_MEMORY_SETTINGS, topK: 8, webSearchEnabled: true }],
    ['{"topK": "8", "minScore": 0.5, "webLimit": null, "webSearchEnabled": "yes"}', { ...DEFAULT_MEMORY_SETTINGS, minScore: 0.5 }],
  ])('%s', (text, expected) => {
    expect(readMemorySettings(text)).toEqual(expected);
  });
});
