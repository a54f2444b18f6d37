// @vitest-environment jsdom
// Fetching a page for research without the hosted backend (signed out): with the user's own
// scraping key first, then a public repository's README from the raw-files host, through the
// program's HTTP plugin to a loopback stand-in of both services.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setUpLocalServer } from '../data/testing/localServer';
import { newDevice } from '../data/testing/page';
import { openDocumentsPage, type DocumentsPage } from './testing/documentsPage';
import type * as Web from './web';

interface Seen {
  method: string;
  path: string;
  authorization: string | undefined;
  body: string;
}

// POST /v2/scrape answers `scrape` (status and JSON); GET of a path answers `files[path]`.
let scrape: { status: number; json: unknown } = { status: 500, json: {} };
let files: Record<string, string> = {};
const seen: Seen[] = [];
const stand: Server = createServer((req, res) => {
  let body = '';
  req.on('data', (d) => (body += d));
  req.on('end', () => {
    seen.push({ method: req.method ?? '', path: req.url ?? '', authorization: req.headers.authorization, body });
    if (req.method === 'POST' && req.url === '/v2/scrape') {
      res.writeHead(scrape.status, { 'Content-Type': 'application/json' }).end(JSON.stringify(scrape.json));
    } else if (req.method === 'GET' && files[req.url ?? ''] !== undefined) {
      res.writeHead(200, { 'Content-Type': 'text/plain' }).end(files[req.url ?? '']);
    } else {
      res.writeHead(404).end('not found');
    }
  });
});
await new Promise<void>((r) => stand.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${(stand.address() as AddressInfo).port}`;
afterAll(() => new Promise<void>((r) => stand.close(() => r())));

const server = setUpLocalServer();
let page: DocumentsPage;
let web: typeof Web;

const README = `# Tool\n\n${'A command-line tool for moving billing data between systems. '.repeat(3)}`;

beforeEach(async () => {
  seen.length = 0;
  files = {};
  scrape = { status: 500, json: {} };
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  page = await openDocumentsPage({ device: newDevice(`scrape-${Date.now()}`), backend: server.config, services: { firecrawlUrl: base, rawFilesUrl: base } });
  web = (await import('./web')) as typeof Web;
});

afterEach(() => {
  page.close();
  vi.restoreAllMocks();
});

describe('a page fetched without the hosted backend', () => {
  it("comes from the scraping service with the user's own key", async () => {
    page.keychain.set('firecrawl_api_key', 'fc-own');
    scrape = { status: 200, json: { data: { markdown: '# Acme careers\n\nFour rounds.' } } };
    expect(await web.firecrawlScrape(' https://acme.example/careers ')).toBe('# Acme careers\n\nFour rounds.');
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({ method: 'POST', path: '/v2/scrape', authorization: 'Bearer fc-own' });
    expect(JSON.parse(seen[0]!.body)).toEqual({ url: 'https://acme.example/careers', formats: ['markdown'], onlyMainContent: true });
  });

  it("falls back to the repository's README when the service fails, trying the branches in turn", async () => {
    page.keychain.set('firecrawl_api_key', 'fc-own');
    files = { '/acme/tool/main/README.md': README, '/acme/tool/HEAD/README.md': 'too short' };
    expect(await web.firecrawlScrape('https://github.com/acme/tool')).toBe(README);
    expect(seen.map((r) => `${r.method} ${r.path}`)).toEqual(['POST /v2/scrape', 'GET /acme/tool/HEAD/README.md', 'GET /acme/tool/main/README.md']);
  });

  it('gives nothing, without asking the service, when there is no key and no repository', async () => {
    expect(await web.firecrawlScrape('https://acme.example/careers')).toBe('');
    expect(await web.firecrawlScrape('file:///etc/passwd')).toBe('');
    expect(seen).toEqual([]);
    // Without a key only the README host is asked, and a repository without one gives nothing.
    expect(await web.fetchGithubReadmeFallback('https://github.com/acme/empty')).toBe('');
    expect(seen.map((r) => r.path)).toEqual(['/acme/empty/HEAD/README.md', '/acme/empty/main/README.md', '/acme/empty/master/README.md']);
  });
});
