// @vitest-environment jsdom
// The document memory over the real schema, signed in to the local server in test mode (whose
// "embeddings" go to a loopback stand-in of the provider): ingest and re-ingest, what a failure
// leaves, scopes and filters, the switch, removal, chunk order on a second device, retrieval and a
// research job against the server's scripted functions.
import { afterAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setUpLocalServer } from '../data/testing/localServer';
import { newDevice, putStorageOf, type Device } from '../data/testing/page';
import { setUpScratch } from '../data/testing/scratch';
import { readMigrations, SqlTestDatabase } from '../data/testing/sqlTestDatabase';
import { signIn } from '../data/testing/syncHelpers';
import { chatReply, chatRequests, script } from '../copilot/testing/liveServer';
import { startEmbeddingProvider, wordVector } from './testing/embeddingProvider';
import { LimitedStorage, openDocumentsPage, type DocumentsPage } from './testing/documentsPage';
import { cosineSimilarity } from './text';

const provider = await startEmbeddingProvider();
afterAll(() => provider.close());
const server = setUpLocalServer({ TAVELIN_AI_BASE_URL: provider.url, TAVELIN_AI_API_KEY: 'sk-provider' });
const pages: DocumentsPage[] = [];
const scratch = setUpScratch('tavelin-documents-', pages, ['warn', 'error', 'debug']);
let email: string;
let n = 0;

beforeEach(() => {
  email = `docs${++n}@example.com`;
  provider.requests.length = 0;
  provider.failNext(0);
});

const CV = `JANE DOE\n\nSKILLS\n• Python\n  ◦ Flask\n\nEXPERIENCE\nSenior Engineer, Acme\nJan 2020 – Present\n• Built the billing pipeline`;
const LONG = Array.from({ length: 60 }, (_, i) => `Paragraph ${i} talks about kafka streams and retention number ${i}.`).join('\n\n');

function device(name: string, storage?: LimitedStorage): Device {
  const d = newDevice(name, scratch.file(`${name}.db`));
  return storage ? { ...d, storage } : d;
}

async function open(d: Device, { signedIn = true, files = {} as Record<string, string> } = {}): Promise<DocumentsPage> {
  const page = await openDocumentsPage({ device: d, backend: server.config, services: { openaiUrl: provider.url }, files });
  pages.push(page);
  if (signedIn) await signIn(page, server, email);
  return page;
}

type Row = { id: string; content: string; created_at: number; deleted_at: number | null; source: string; source_label: string };
const live = (page: DocumentsPage, source: string) =>
  page.rows<Row>('SELECT * FROM memories WHERE source = ? AND deleted_at IS NULL ORDER BY created_at, rowid', [source]);

describe('ingesting', () => {
  it('stores the structured chunks with one creation time, the body at version 2, and replaces them on re-ingest', async () => {
    const page = await open(device('laptop'), { files: { '/home/jane/CV.pdf': CV, '/home/jane/long.txt': LONG } });
    const first = await page.ingest.ingestFile('/home/jane/CV.pdf');
    expect(first).toEqual({ path: '/home/jane/CV.pdf', label: 'CV.pdf', chunks: 1 });
    const body = page.bodies.getFileDocumentBody('/home/jane/CV.pdf');
    expect(body).toBe(
      '# JANE DOE\n\n## SKILLS\n\n- Python\n  - Flask\n\n## EXPERIENCE\n\n### Senior Engineer, Acme · Jan 2020 – Present\n\n- Built the billing pipeline',
    );
    expect(page.bodies.getFileDocumentFormat('/home/jane/CV.pdf')).toBe(2);
    // The mirror of both maps is waiting to be sent.
    const kv = await page.rows<{ key: string; dirty: number; value: string }>("SELECT key, dirty, value FROM synced_kv WHERE key LIKE 'file_document_%'");
    expect(kv.map((r) => [r.key, r.dirty])).toEqual([
      ['file_document_bodies_v1', 1],
      ['file_document_format_v1', 1],
    ]);
    expect(JSON.parse(kv[0]!.value)).toEqual({ '/home/jane/CV.pdf': body });

    const long = await page.ingest.ingestFile('/home/jane/long.txt');
    const rows = await live(page, '/home/jane/long.txt');
    expect(rows).toHaveLength(long.chunks);
    expect(long.chunks).toBeGreaterThan(2);
    expect(new Set(rows.map((r) => r.created_at)).size).toBe(1);
    expect(rows.map((r) => r.content)).toEqual((await import('./chunks')).chunkText(LONG));
    // One embeddings call per document.
    expect(provider.requests.map((r) => r.input.length)).toEqual([1, long.chunks]);

    const again = await page.ingest.ingestTextDocument({ source: '/home/jane/CV.pdf', label: 'CV.pdf', text: '## Summary\n\nNew text' });
    expect(again.chunks).toBe(1);
    expect((await live(page, '/home/jane/CV.pdf')).map((r) => r.content)).toEqual(['## Summary\n\nNew text']);
    const tombstones = await page.rows<{ n: number }>("SELECT COUNT(*) AS n FROM memories WHERE source = '/home/jane/CV.pdf' AND deleted_at IS NOT NULL");
    expect(tombstones[0]!.n).toBe(1);
  });

  it('gives the read error or "File is empty or unreadable" and "Nothing to add: text was empty." without storing anything', async () => {
    const page = await open(device('empty'), { files: { '/blank.txt': ' \n\f ' } });
    expect(await page.ingest.ingestFile('/gone.txt')).toEqual({ path: '/gone.txt', label: 'gone.txt', chunks: 0, error: 'File does not exist: /gone.txt' });
    expect(await page.ingest.ingestFile('/blank.txt')).toMatchObject({ chunks: 0, error: 'File is empty or unreadable' });
    expect(await page.ingest.ingestTextDocument({ source: 'research:x', label: 'X', text: '  ' })).toMatchObject({ error: 'Nothing to add: text was empty.' });
    expect(await page.rows('SELECT * FROM memories')).toEqual([]);
  });

  it('a failed re-ingest changes nothing: the previous chunks and body stay', async () => {
    const page = await open(device('fail'), { files: { '/cv.txt': CV } });
    await page.ingest.ingestFile('/cv.txt');
    const before = await live(page, '/cv.txt');
    const body = page.bodies.getFileDocumentBody('/cv.txt');

    provider.failNext(1, 500, 'upstream broke');
    const failed = await page.ingest.ingestTextDocument({ source: '/cv.txt', label: 'cv.txt', text: 'Replacement text' });
    expect(failed.chunks).toBe(0);
    expect(failed.error).toMatch(/^Backend embeddings error 50\d: /);
    expect(await live(page, '/cv.txt')).toEqual(before);
    expect(page.bodies.getFileDocumentBody('/cv.txt')).toBe(body);
  });

  it('a body that does not fit in local storage fails the ingest with the storage error and keeps the previous version', async () => {
    const storage = new LimitedStorage(20_000);
    const page = await open(device('full', storage), { files: { '/cv.txt': CV, '/big.txt': 'word '.repeat(6000) } });
    await page.ingest.ingestFile('/cv.txt');
    const before = await page.rows('SELECT id FROM memories WHERE deleted_at IS NULL');
    const kvBefore = await page.rows("SELECT key, value FROM synced_kv WHERE key LIKE 'file_document_%'");

    const big = await page.ingest.ingestFile('/big.txt');
    expect(big).toMatchObject({ chunks: 0, error: expect.stringContaining('exceeded the quota') });
    expect(await page.rows('SELECT id FROM memories WHERE deleted_at IS NULL')).toEqual(before);
    expect(await page.rows("SELECT key, value FROM synced_kv WHERE key LIKE 'file_document_%'")).toEqual(kvBefore);
    expect(Object.keys(page.bodies.readBodies())).toEqual(['/cv.txt']);
  });
});

describe('the store', () => {
  async function seeded(): Promise<DocumentsPage> {
    const page = await open(device('store'), { signedIn: false });
    const rec = (content: string, source: string, sessionId: string | null = null) => ({
      kind: 'file' as const,
      content,
      embedding: wordVector(content),
      source,
      sourceLabel: source.slice(1),
      sessionId,
    });
    await page.store.insertMemories([rec('python flask api', '/global.md'), rec('100% done_here \\ ok', '/global.md')]);
    await page.store.insertMemories([rec('python django', '/s1.md', 's1')]);
    await page.store.insertMemories([rec('python rust', '/s2.md', 's2')]);
    return page;
  }

  it('searches by similarity within the scope, kinds, sources and times asked for', async () => {
    const page = await seeded();
    const q = wordVector('python flask');
    const sources = async (o: Parameters<typeof page.store.searchMemories>[1]) =>
      (await page.store.searchMemories(q, { minScore: 0.45, ...o })).map((h) => h.record.source);
    expect(await sources({ allScopes: true })).toEqual(['/global.md', '/s1.md', '/s2.md']);
    expect(await sources({})).toEqual(['/global.md']);
    expect(await sources({ sessionId: 's1' })).toEqual(['/global.md', '/s1.md']);
    expect(await sources({ sessionId: 's1', includeGlobal: false })).toEqual(['/s1.md']);
    expect(await sources({ allScopes: true, excludeSources: ['/global.md'], topK: 1 })).toEqual(['/s1.md']);
    expect(await sources({ allScopes: true, kinds: ['note'] })).toEqual([]);
    expect(await sources({ allScopes: true, from: Date.now() + 60_000 })).toEqual([]);
    const [best] = await page.store.searchMemories(q, { allScopes: true });
    expect(best!.score).toBeCloseTo(0.8165, 3);
    expect(best!.record).toMatchObject({ content: 'python flask api', session_id: null, embedding: wordVector('python flask api') });
    // A vector that does not parse is never a hit, and the others still are.
    await page.run(async (data) => data.writeTransaction((db) => db.execute("UPDATE memories SET embedding = '[1, oops' WHERE source = '/s1.md'")));
    expect(await sources({ allScopes: true })).toEqual(['/global.md', '/s2.md']);
  });

  it('lists sources per scope, counts with a literal substring filter, and returns chunks in order', async () => {
    const page = await seeded();
    expect((await page.store.listMemorySources('s1')).map((s) => s.source)).toEqual(['/s1.md']);
    expect((await page.store.listMemorySources(null)).map((s) => [s.source, s.chunks])).toEqual([['/global.md', 2]]);
    expect((await page.store.listMemorySources(null, true)).map((s) => s.source)).toEqual(['/s2.md', '/s1.md', '/global.md']);
    const count = (o: Parameters<typeof page.store.countMemoriesFiltered>[0]) => page.store.countMemoriesFiltered(o);
    expect(await count({ allScopes: true })).toBe(4);
    expect(await count({ allScopes: true, query: 'PYTHON' })).toBe(3);
    expect(await count({ allScopes: true, query: '100%' })).toBe(1);
    expect(await count({ allScopes: true, query: '0%' })).toBe(1);
    expect(await count({ allScopes: true, query: '%' })).toBe(1);
    expect(await count({ allScopes: true, query: 'done_here' })).toBe(1);
    expect(await count({ allScopes: true, query: 'e_h' })).toBe(1);
    expect(await count({ allScopes: true, query: 'n_h' })).toBe(0);
    expect(await count({ allScopes: true, query: '\\ ok' })).toBe(1);
    expect(await count({ sessionId: 's2' })).toBe(3);
    expect(await count({ kinds: ['note'], allScopes: true })).toBe(0);
    expect((await page.store.getMemoriesBySource('/global.md')).map((c) => c.content)).toEqual(['python flask api', '100% done_here \\ ok']);
  });
});

describe('a database of the version that kept vectors as JSON text', () => {
  // The search as that version made it: every vector parsed into 32-bit floats, scored against
  // the query's own numbers, the hits in a stable sort of the stored order.
  type Old = { id: string; kind: string; source: string | null; session: string | null; embedding: string | null };
  function oldSearch(
    rows: Old[],
    q: number[],
    o: { topK: number; minScore: number; kinds?: string[]; exclude?: string[]; session?: string | null; allScopes?: boolean },
  ) {
    const norm = (v: ArrayLike<number>) => Math.sqrt(Array.from(v).reduce((t, x) => t + x * x, 0));
    const scored: Array<{ id: string; score: number; order: number }> = [];
    rows.forEach((r, order) => {
      let parsed: unknown;
      try {
        parsed = JSON.parse(r.embedding ?? 'null');
      } catch {
        return; // never a hit
      }
      if (!Array.isArray(parsed) || !parsed.every((x) => typeof x === 'number')) return;
      if (o.kinds && !o.kinds.includes(r.kind)) return;
      if (r.source !== null && o.exclude?.includes(r.source)) return;
      if (!o.allScopes && !(o.session == null ? r.session === null : r.session === o.session || r.session === null)) return;
      const v = Float32Array.from(parsed as number[]);
      const score = v.length === q.length && norm(v) > 0 ? q.reduce((t, x, i) => t + x * v[i]!, 0) / (norm(q) * norm(v)) : 0;
      if (score >= o.minScore) scored.push({ id: r.id, score, order });
    });
    scored.sort((a, b) => b.score - a.score || a.order - b.order);
    return scored.slice(0, o.topK);
  }

  it('migrates its vectors and finds the same chunks in the same order, with the same scores to float rounding', async () => {
    let seed = 42;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31) * 2 - 1;
    const vector = (n: number) => Array.from({ length: n }, random);
    const rows: Old[] = [];
    const shared = vector(256);
    for (let i = 0; i < 120; i++) {
      const embedding = i === 7 ? '[1, oops' : i === 8 ? null : JSON.stringify(i === 9 ? vector(255) : [21, 24, 51].includes(i) ? shared : vector(256));
      rows.push({
        id: `mem_${i}`,
        kind: i % 10 === 3 ? 'note' : 'file',
        source: i % 15 === 0 ? null : `/doc-${i % 6}.txt`,
        session: i % 4 === 1 ? 's1' : null,
        embedding,
      });
    }
    const d = device('old-version');
    const old = new SqlTestDatabase({ file: d.file!, migrations: readMigrations().slice(0, 13) });
    const insert = old.db.prepare(
      'INSERT INTO memories (id, kind, content, source, source_label, embedding, created_at, session_id, updated_at, dirty) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)',
    );
    rows.forEach((r, i) => insert.run(r.id, r.kind, `chunk ${i}`, r.source, null, r.embedding, 1000 + Math.floor(i / 10), r.session, 1000 + i));
    old.dispose();

    const page = await open(d, { signedIn: false });
    expect(await page.rows('SELECT typeof(embedding) AS t, count(*) AS n FROM memories GROUP BY t ORDER BY t')).toEqual([
      { t: 'blob', n: 118 },
      { t: 'null', n: 1 },
      { t: 'text', n: 1 },
    ]);
    expect(await page.rows('SELECT count(*) AS n FROM memories WHERE dirty = 1')).toEqual([{ n: 0 }]);
    const cases = [
      { topK: 4, minScore: 0.2, allScopes: true, kinds: ['file'] },
      { topK: 10, minScore: -1, allScopes: true },
      { topK: 6, minScore: -0.05, kinds: ['file'], exclude: ['/doc-2.txt', '/doc-5.txt'], allScopes: true },
      { topK: 8, minScore: -1, session: 's1' },
      { topK: 5, minScore: -1 },
    ];
    for (const q of [vector(256), shared, shared.map((x) => -x)]) {
      for (const o of cases) {
        const want = oldSearch(rows, q, o);
        const got = await page.store.searchMemories(q, {
          topK: o.topK,
          minScore: o.minScore,
          kinds: o.kinds as never,
          excludeSources: o.exclude,
          sessionId: o.session,
          allScopes: o.allScopes,
        });
        expect(got.map((h) => h.record.id)).toEqual(want.map((h) => h.id));
        got.forEach((h, i) => expect(h.score).toBeCloseTo(want[i]!.score, 6));
      }
    }
    // The chunks read back carry the floats that were stored.
    const [chunk] = await page.store.getMemoriesBySource('/doc-1.txt');
    const stored = rows.find((r) => r.id === chunk!.id)!;
    expect(Float32Array.from(chunk!.embedding!)).toEqual(Float32Array.from(JSON.parse(stored.embedding!) as number[]));
  });
});

describe('the switch and removal', () => {
  it('a source turned off is never cited but stays stored; removing it forgets its body and its switch', async () => {
    const page = await open(device('switch'), { files: { '/cv.txt': 'Python and Flask for the billing pipeline', '/other.txt': 'Gardening notes' } });
    await page.ingest.ingestFiles(['/cv.txt', '/other.txt']);
    const cited = async () => (await page.retrieval.retrieveContext('python flask', {})).citations.map((c) => c.title);
    expect(await cited()).toEqual(['File: cv.txt']);

    const changed = vi.fn();
    window.addEventListener('tavelin-file-selection-changed', changed);
    await page.bodies.setFileEnabled('/cv.txt', false);
    expect(changed).toHaveBeenCalledTimes(1);
    expect(JSON.parse(window.localStorage.getItem('file_selection_v1')!)).toEqual({ '/cv.txt': false });
    expect(await cited()).toEqual([]);
    expect(await live(page, '/cv.txt')).toHaveLength(1);

    await page.ingest.removeFileDocument('/cv.txt');
    expect(await live(page, '/cv.txt')).toEqual([]);
    expect(JSON.parse(window.localStorage.getItem('file_selection_v1')!)).toEqual({});
    expect(page.bodies.getFileDocumentBody('/cv.txt')).toBeNull();
    expect(page.bodies.getFileDocumentBody('/other.txt')).toBe('Gardening notes');
    // Added again, it is on.
    await page.ingest.ingestFile('/cv.txt');
    expect(page.bodies.isFileEnabled('/cv.txt')).toBe(true);
    expect(await cited()).toEqual(['File: cv.txt']);
    window.removeEventListener('tavelin-file-selection-changed', changed);
  });
});

describe('retrieval', () => {
  it('with a profile and nothing similar enough: the profile part alone as source 0', async () => {
    const page = await open(device('profile'), { files: { '/cv.txt': 'Gardening and tomatoes' } });
    await page.ingest.ingestFile('/cv.txt');
    putStorageOf(page.device);
    window.localStorage.setItem('user_profile', 'I am a data scientist.');
    const ctx = await page.retrieval.retrieveContext('kafka retention', {});
    expect(ctx.citations).toEqual([{ n: 0, type: 'profile', title: 'Your profile', snippet: 'I am a data scientist.' }]);
    expect(ctx.text).toContain('About the user:\nI am a data scientist.');
    expect(await page.retrieval.retrieveContext('   ', {})).toEqual({ text: '', citations: [] });
  });

  it('searches the web only when asked, or when the settings say so and the caller does not decide', async () => {
    const page = await open(device('web'));
    await script(server, 'websearch', [{ status: 200, body: { data: { web: [{ title: 'Acme', url: 'https://acme.example', markdown: 'Acme makes rockets.' }] } } }]);
    const first = await page.retrieval.retrieveContext('acme', { useWeb: true, skipMemory: true });
    expect(first.citations).toEqual([{ n: 1, type: 'web', title: 'Acme', url: 'https://acme.example', snippet: 'Acme makes rockets.' }]);
    const searches = async () => (await server.control<{ requests: unknown[] }>('GET', '/requests?path=/functions/v1/websearch')).requests.length;
    expect(await searches()).toBe(1);
    await page.retrieval.retrieveContext('acme', { skipMemory: true });
    expect(await searches()).toBe(1);
    putStorageOf(page.device);
    window.localStorage.setItem('memory_settings', JSON.stringify({ webSearchEnabled: true }));
    await page.retrieval.retrieveContext('acme', { skipMemory: true });
    await page.retrieval.retrieveContext('acme', { skipMemory: true, useWeb: false });
    expect(await searches()).toBe(2);
    // The server without a search provider: retrieval goes on without the web.
    expect((await page.retrieval.retrieveContext('acme', { skipMemory: true })).citations).toEqual([]);
  });

  it('signed out, embeds with the key in the secure storage, moving an older plain-text key there first', async () => {
    const page = await open(device('offline'), { signedIn: false, files: { '/cv.txt': 'Python and Flask' } });
    putStorageOf(page.device);
    expect(await page.ingest.ingestFile('/cv.txt')).toMatchObject({ error: 'No OpenAI API key available for embeddings. Configure one in Memory settings.' });
    window.localStorage.setItem('curl_selected_stt_provider', JSON.stringify({ provider: 'OpenAI Whisper', variables: { api_key: ' sk-old ', model: 'whisper-1' } }));
    expect(await page.ingest.ingestFile('/cv.txt')).toMatchObject({ chunks: 1 });
    expect(page.keychain.get('embedding_api_key')).toBe('sk-old');
    expect(JSON.parse(window.localStorage.getItem('curl_selected_stt_provider')!)).toEqual({ provider: 'OpenAI Whisper', variables: { model: 'whisper-1' } });
    expect(provider.requests.at(-1)).toMatchObject({ path: '/v1/embeddings', authorization: 'Bearer sk-old' });

    provider.failNext(1, 401, 'bad key');
    expect(await page.ingest.ingestTextDocument({ source: 's', label: 's', text: 'x' })).toMatchObject({
      error: 'Embedding request failed (401): bad key',
    });
  });

  it('sees a new ingest and a removal on the next search of the same page', async () => {
    const page = await open(device('cache'), { files: { '/a.txt': 'kafka streams retention', '/b.txt': 'kafka consumer groups' } });
    await page.ingest.ingestFile('/a.txt');
    const hits = async () => (await page.store.searchMemories(wordVector('kafka'), { allScopes: true, minScore: 0.1 })).map((h) => h.record.source);
    expect(await hits()).toEqual(['/a.txt']);
    await page.ingest.ingestFile('/b.txt');
    expect((await hits()).sort()).toEqual(['/a.txt', '/b.txt']);
    await page.ingest.removeFileDocument('/a.txt');
    expect(await hits()).toEqual(['/b.txt']);
  });

  it('scores in the database: a search reads back its hits alone, whatever else is stored', async () => {
    const page = await open(device('reads'), { signedIn: false });
    const words = ['kafka', 'streams', 'retention', 'consumer', 'groups', 'offsets', 'python', 'flask'];
    const contents = Array.from({ length: 60 }, (_, i) => `${words[i % 8]} ${words[(i * 3) % 8]} ${words[(i * 5) % 7]}`);
    await page.store.insertMemories(
      contents.map((content, i) => ({ kind: 'file' as const, content, embedding: wordVector(content), source: `/doc-${i % 6}.txt`, sourceLabel: null })),
    );
    const q = wordVector('kafka streams');
    const select = vi.spyOn(page.sql, 'select');
    const hits = await page.store.searchMemories(q, { allScopes: true, topK: 3, minScore: 0 });
    const replies = await Promise.all(select.mock.results.map((r) => r.value as Promise<unknown[]>));
    select.mockRestore();
    // The best three by cosine similarity, equal scores in the stored order.
    const best = contents
      .map((content, i) => ({ content, i, score: cosineSimilarity(wordVector(content), q) }))
      .sort((a, b) => b.score - a.score || a.i - b.i)
      .slice(0, 3);
    expect(hits.map((h) => h.record.content)).toEqual(best.map((b) => b.content));
    hits.forEach((h, i) => expect(h.score).toBeCloseTo(best[i]!.score, 12));
    expect(replies).toEqual([hits.map((h) => expect.objectContaining({ id: h.record.id }))]);
  });
});

describe('synchronisation', () => {
  it('brings a document to a second device with its chunks in order', async () => {
    const laptop = await open(device('laptop-sync'), { files: { '/long.txt': LONG } });
    await laptop.ingest.ingestFile('/long.txt');
    const order = (await live(laptop, '/long.txt')).map((r) => r.id);
    await laptop.data.runSync();
    expect(laptop.data.getSyncStatus().status).toBe('success');

    const desk = await open(device('desk-sync'));
    await desk.data.runSync();
    expect(desk.data.getSyncStatus().status).toBe('success');
    expect((await live(desk, '/long.txt')).map((r) => r.id)).toEqual(order);
    expect((await desk.store.getMemoriesBySource('/long.txt')).map((c) => c.id)).toEqual(order);
  });
});

describe('a research job', () => {
  it('crawls, searches, keeps the raw brief when the answer is too short, and stores it as a research document', async () => {
    const page = await open(device('research'));
    await script(server, 'firecrawl-scrape', [{ status: 200, body: { markdown: 'Acme careers page: we build rockets.' } }]);
    const web = (t: string) => ({ status: 200, body: { data: { web: [{ title: t, url: `https://${t.toLowerCase()}.example`, markdown: `${t} body` }] } } });
    await script(server, 'websearch', [web('One'), web('Two'), { status: 200, body: { results: [] } }, web('Four')]);
    await script(server, 'chat', [chatReply(['x'.repeat(50)])]);
    const done = vi.fn();
    window.addEventListener('file-research-done', done);
    const outcome = await page.research.runFileResearchInBackground({
      input: { subject: 'interview', name: 'Acme', company: 'Acme', urls: ['https://acme.example/jobs', 'https://www.linkedin.com/in/x'] },
    });
    window.removeEventListener('file-research-done', done);
    expect(outcome.error).toBeUndefined();
    expect(outcome.label).toBe('Interview prep · Acme');
    expect(outcome.source).toMatch(/^research:[0-9a-z]+-[0-9a-z]{1,6}$/);
    expect(done.mock.calls[0]![0].detail).toEqual({ source: outcome.source, label: outcome.label });

    const scraped = await server.control<{ requests: Array<{ body: string }> }>('GET', '/requests?path=/functions/v1/firecrawl-scrape');
    expect(scraped.requests.map((r) => JSON.parse(r.body))).toEqual([{ url: 'https://acme.example/jobs', tag: 'iq-check', changeTracking: false }]);
    const searched = await server.control<{ requests: Array<{ body: string }> }>('GET', '/requests?path=/functions/v1/websearch');
    expect(searched.requests.map((r) => JSON.parse(r.body).query)).toEqual([
      'Acme company overview products culture funding interview process -"https://acme.example/jobs"',
      'Acme interview interview process stages loop what to expect -"https://acme.example/jobs"',
      'Acme software interview questions (site:glassdoor.com OR site:teamblind.com OR site:levels.fyi) -"https://acme.example/jobs"',
      'Acme interview questions behavioral system design coding -"https://acme.example/jobs"',
    ]);
    const [chat] = await chatRequests(server);
    expect(chat!.max_tokens).toBe(3200);
    expect(String(chat!.messages.at(-1)!.content)).toMatch(/^Subject type: interview\nName\/label: Acme\nCompany: Acme\n/);

    const body = page.bodies.getFileDocumentBody(outcome.source)!;
    expect(body.startsWith('# Interview prep: Acme\n\n- **Company:** Acme\n\n## From https://acme.example/jobs\n\nAcme careers page: we build rockets.')).toBe(true);
    expect(body).toContain('## Company & role web research\n\n### One\nSource: https://one.example\n\nOne body');
    expect(body).toContain('## Additional research\n\n### Four');
    expect(body).not.toContain('Interview question research');
    expect((await page.store.listMemorySources(null, true)).map((s) => [s.source, s.source_label])).toEqual([[outcome.source, 'Interview prep · Acme']]);
    expect(page.research.getActiveFileResearchCount()).toBe(0);
  });

  it('fails with the "Not enough to research yet" text when nothing was gathered', async () => {
    const page = await open(device('thin'));
    const outcome = await page.research.runFileResearchInBackground({ input: { subject: 'other', name: 'X', urls: [] } });
    expect(outcome.error).toBe('Not enough to research yet. Add a name + company/role, paste a profile or JD, or include crawlable links.');
    expect(await page.rows('SELECT * FROM memories')).toEqual([]);
  });
});
