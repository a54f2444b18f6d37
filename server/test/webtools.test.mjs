// "firecrawl-scrape" and "websearch": a page on this machine fetched and turned into markdown (in
// test mode), the bounds on redirects, size and time, addresses refused outside test mode, and
// searches forwarded to the configured service.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { WebTools, isPrivateAddress, searchResults, webToolsConfig } from '../src/webtools.js';
import { setUpServer } from './helpers.mjs';

const PAGE = `<!doctype html><html><head><title>Acme</title><style>body{}</style><script>alert(1)</script></head>
<body><nav><a href="/">Home</a></nav><h1>Acme careers</h1><p>We build <strong>rockets</strong>.</p>
<ul><li>Remote</li><li>Equity</li></ul><noscript>enable js</noscript></body></html>`;

// A site on a loopback port: /page, /redirect/N (N hops to /page), /big (3 MB), /slow (never ends),
// /pdf, /missing.
async function startSite() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const hops = /^\/redirect\/(\d+)$/.exec(url.pathname);
    if (url.pathname === '/page') return res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(PAGE);
    if (url.pathname === '/text') return res.writeHead(200, { 'content-type': 'text/plain' }).end('  plain words  ');
    if (hops) {
      const n = Number(hops[1]);
      return res.writeHead(302, { location: n <= 1 ? '/page' : `/redirect/${n - 1}` }).end();
    }
    if (url.pathname === '/big') return res.writeHead(200, { 'content-type': 'text/html' }).end('<p>' + 'x'.repeat(3 * 1024 * 1024) + '</p>');
    if (url.pathname === '/slow') {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.write('<p>start');
      return;
    }
    if (url.pathname === '/pdf') return res.writeHead(200, { 'content-type': 'application/pdf' }).end('%PDF-1.4');
    res.writeHead(404).end('no');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    close: () => {
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}

const s = setUpServer();
let site;

before(async () => {
  site = await startSite();
});
after(() => site.close());

async function call(name, json) {
  const token = (await s.session('web@x.io')).access_token;
  const r = await s.req('POST', `/functions/v1/${name}`, { headers: { authorization: `Bearer ${token}` }, json });
  return { status: r.status, text: await r.text() };
}

describe('firecrawl-scrape', () => {
  test('fetches a page on this machine in test mode and answers its content as markdown', async () => {
    const r = await call('firecrawl-scrape', { url: `${site.base}/page`, tag: 'iq-check', changeTracking: false });
    assert.equal(r.status, 200, r.text);
    assert.deepEqual(JSON.parse(r.text), { markdown: '# Acme careers\n\nWe build **rockets**.\n\n-   Remote\n-   Equity' });
    assert.deepEqual(JSON.parse((await call('firecrawl-scrape', { url: `${site.base}/text` })).text), { markdown: 'plain words' });
  });

  test('follows up to 5 redirects, and fails on more, on a large or non-text page and on an error status', async () => {
    assert.equal((await call('firecrawl-scrape', { url: `${site.base}/redirect/5` })).status, 200);
    const cases = [
      [`${site.base}/redirect/6`, 502, 'Page scraping failed: more than 5 redirects'],
      [`${site.base}/big`, 502, 'Page scraping failed: the page is larger than 2 MB'],
      [`${site.base}/pdf`, 502, 'Page scraping failed: the page is not text (application/pdf)'],
      [`${site.base}/missing`, 502, 'Page scraping failed: the page answered 404'],
      ['ftp://files.example/x', 400, 'firecrawl-scrape needs an http:// or https:// "url"'],
      ['not a url', 400, 'firecrawl-scrape needs an http:// or https:// "url"'],
    ];
    for (const [url, status, message] of cases) {
      const r = await call('firecrawl-scrape', { url });
      assert.equal(r.status, status, url);
      assert.match(r.text, new RegExp(message.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')), url);
    }
  });

  test('gives up on a page that does not finish in time', async () => {
    const tools = new WebTools({ testMode: true, timeoutMs: 300 });
    await assert.rejects(tools.scrape({ url: `${site.base}/slow` }), { status: 502, message: /no complete answer from 127\.0\.0\.1:\d+ within 0\.3 s/ });
  });

  test('outside test mode refuses this machine and private networks, before connecting', async () => {
    const tools = new WebTools({ testMode: false });
    for (const url of [`${site.base}/page`, 'http://localhost:9/', 'http://[::1]:9/', 'http://10.1.2.3/', 'http://192.168.0.1/', 'http://169.254.169.254/latest', 'http://0.0.0.0/']) {
      await assert.rejects(tools.scrape({ url }), { status: 400, message: /^Page scraping refused: .* is not a public address$/ }, url);
    }
    // A redirect to such an address is refused the same way (here the first hop is refused already).
    const cases = [
      ['127.0.0.1', true],
      ['10.0.0.8', true],
      ['172.31.255.1', true],
      ['172.32.0.1', false],
      ['100.64.0.1', true],
      ['8.8.8.8', false],
      ['::1', true],
      ['fd00::1', true],
      ['fe80::1', true],
      ['::ffff:127.0.0.1', true],
      ['::ffff:8.8.8.8', false],
      ['2001:4860:4860::8888', false],
      ['not-an-ip', true],
    ];
    for (const [address, expected] of cases) assert.equal(isPrivateAddress(address), expected, address);
  });
});

describe('websearch', () => {
  test('without a search service answers 503 and makes nothing up', async () => {
    const r = await call('websearch', { query: 'acme', limit: 4, scrape: true });
    assert.equal(r.status, 503);
    assert.match(r.text, /^Web search is not available/);
    // A blank query, which pages send to learn whether searching works, gets the same answer.
    assert.equal((await call('websearch', { query: '', limit: 1, scrape: false })).status, 503);
  });

  test('forwards the query to the configured service with its key and answers its results as data.web', async () => {
    const seen = [];
    const service = http.createServer((req, res) => {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        seen.push({ auth: req.headers.authorization, body: JSON.parse(body) });
        if (seen.length === 2) return res.writeHead(500).end('down');
        res.writeHead(200, { 'content-type': 'application/json' }).end(
          JSON.stringify({ results: [{ title: 'A', link: 'https://a.example', snippet: 'about a', content: 'A body' }, { title: 'no url' }, { title: 'B', url: 'https://b.example' }] }),
        );
      });
    });
    await new Promise((r) => service.listen(0, '127.0.0.1', r));
    const config = webToolsConfig({ TAVELIN_SEARCH_URL: `http://127.0.0.1:${service.address().port}/search`, TAVELIN_SEARCH_API_KEY: ' sk-search ' });
    const before = s.ctx.functions.web;
    s.ctx.functions.web = new WebTools({ testMode: true, ...config });
    try {
      const r = await call('websearch', { query: 'acme careers', limit: 4, scrape: true, excludeDomains: ['linkedin.com'] });
      assert.equal(r.status, 200, r.text);
      assert.deepEqual(JSON.parse(r.text), {
        data: {
          web: [
            { title: 'A', url: 'https://a.example', description: 'about a', markdown: 'A body' },
            { title: 'B', url: 'https://b.example', description: '', markdown: '' },
          ],
        },
      });
      assert.deepEqual(seen[0], { auth: 'Bearer sk-search', body: { query: 'acme careers', limit: 4, scrape: true, excludeDomains: ['linkedin.com'] } });
      const failed = await call('websearch', { query: 'acme', limit: 1, scrape: false });
      assert.equal(failed.status, 502);
      assert.match(failed.text, /Web search failed: the search service answered 500/);
      // A blank query is refused without asking the service.
      assert.equal((await call('websearch', { query: '  ' })).status, 400);
      assert.equal(seen.length, 2);
    } finally {
      s.ctx.functions.web = before;
      await new Promise((r) => service.close(r));
    }
  });

  test('reads the result shapes search services use', () => {
    const item = { title: 't', url: 'https://u.example', description: 'd', markdown: 'm' };
    for (const reply of [{ data: { web: [item] } }, { web: [item] }, { data: [item] }, { results: [item] }]) {
      assert.deepEqual(searchResults(reply), [item]);
    }
    assert.deepEqual(searchResults({ nothing: true }), []);
    assert.equal(webToolsConfig({ TAVELIN_SEARCH_URL: 'ftp://x' }).searchUrl, null);
  });
});
