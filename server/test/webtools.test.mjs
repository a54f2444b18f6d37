// "firecrawl-scrape" and "websearch": a page on this machine fetched and turned into markdown (in
// test mode), the bounds on redirects, size and time, addresses refused outside test mode, and
// searches forwarded to the configured service.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import zlib from 'node:zlib';
import { HtmlConverter, WebTools, isPrivateAddress, searchResults, webToolsConfig } from '../src/webtools.js';
import { fakeServer, setUpServer } from './helpers.mjs';

const PAGE = `<!doctype html><html><head><title>Acme</title><style>body{}</style><script>alert(1)</script></head>
<body><nav><a href="/">Home</a></nav><h1>Acme careers</h1><p>We build <strong>rockets</strong>.</p>
<ul><li>Remote</li><li>Equity</li></ul><noscript>enable js</noscript></body></html>`;

// A hostile page just under the 2 MB limit: 480,000 levels of elements, the text at the bottom.
const DEEP_PAGE = `<html><body>${'<div>'.repeat(280_000)}${'<b><i>'.repeat(100_000)}<span>deep words</span>`;
const FLAT_PAGE = '<p>hello world</p>'.repeat(110_000);

// A site on a loopback port: /page, /redirect/N (N hops to /page), /big (3 MB), /slow (never ends),
// /pdf, /missing, /deep (a hostile page), /hold (answers /page when `site.release()` is called),
// and /page in content codings: /gzip, /br, /deflate, /deflate-raw, /zstd (not read), /bomb
// (50 MB of zeros when decoded), /broken (gzip cut short).
const holds = [];
async function startSite() {
  const coded = {
    '/gzip': ['gzip', zlib.gzipSync(PAGE)],
    '/br': ['br', zlib.brotliCompressSync(PAGE)],
    '/deflate': ['deflate', zlib.deflateSync(PAGE)],
    '/deflate-raw': ['deflate', zlib.deflateRawSync(PAGE)],
    '/zstd': ['zstd', Buffer.from('(\xb5/\xfd not really')],
    '/bomb': ['gzip', zlib.gzipSync(Buffer.alloc(50 * 1024 * 1024))],
    '/broken': ['gzip', zlib.gzipSync(PAGE).subarray(0, 60)],
  };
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
    if (url.pathname === '/deep') return res.writeHead(200, { 'content-type': 'text/html' }).end(DEEP_PAGE);
    if (url.pathname === '/hold') return holds.push(() => res.writeHead(200, { 'content-type': 'text/html' }).end(PAGE));
    if (coded[url.pathname]) {
      const [encoding, body] = coded[url.pathname];
      return res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'content-encoding': encoding }).end(body);
    }
    res.writeHead(404).end('no');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    release: () => holds.splice(0).forEach((answer) => answer()),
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

async function call(name, json, email = 'web@x.io') {
  const token = (await s.session(email)).access_token;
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

  test('decodes a gzip, deflate or brotli page, and refuses a coding it does not read, a bomb and a broken one', async () => {
    const cases = [
      ['/gzip', 200, null],
      ['/br', 200, null],
      ['/deflate', 200, null],
      ['/deflate-raw', 200, null],
      ['/zstd', 502, 'Page scraping failed: the page is encoded as "zstd", which this server does not read'],
      ['/bomb', 502, 'Page scraping failed: the page is larger than 2 MB'],
      ['/broken', 502, "Page scraping failed: the page's gzip encoding is damaged"],
    ];
    for (const [path, status, message] of cases) {
      const r = await call('firecrawl-scrape', { url: `${site.base}${path}` });
      assert.equal(r.status, status, path);
      if (message) assert.equal(r.text, message, path);
      else assert.deepEqual(JSON.parse(r.text), { markdown: '# Acme careers\n\nWe build **rockets**.\n\n-   Remote\n-   Equity' }, path);
    }
  });

  test('five hostile 2 MB pages nested 480,000 deep at once: converted, while /health answers within 200 ms', async () => {
    assert.ok(DEEP_PAGE.length < 2 * 1024 * 1024 && DEEP_PAGE.length > 1.8 * 1024 * 1024);
    // The slowest /health of one round of five scrapes, asked every 20 ms while they run.
    const round = async () => {
      const health = [];
      let done = false;
      const scrapes = Promise.all([1, 2, 3, 4, 5].map((n) => call('firecrawl-scrape', { url: `${site.base}/deep` }, `deep${n}@x.io`))).finally(() => {
        done = true;
      });
      while (!done) {
        const start = performance.now();
        const r = await s.req('GET', '/health');
        await r.text();
        health.push(performance.now() - start);
        await sleep(20);
      }
      for (const r of await scrapes) {
        assert.equal(r.status, 200, r.text);
        assert.deepEqual(JSON.parse(r.text), { markdown: 'deep words' });
      }
      return Math.max(...health);
    };
    // A conversion on the server's thread holds every /health of a round for seconds; up to
    // three rounds, so that one stall of a busy machine is not taken for that.
    const slowest = [];
    while (slowest.length < 3 && !(Math.min(...slowest) < 200)) slowest.push(await round());
    assert.ok(Math.min(...slowest) < 200, `/health took up to ${slowest.map((t) => t.toFixed(0)).join(', ')} ms`);
  });

  test('a user has at most two scrapes running; a third is refused with the reason, others go on', async () => {
    const held = [call('firecrawl-scrape', { url: `${site.base}/hold` }), call('firecrawl-scrape', { url: `${site.base}/hold` })];
    while (holds.length < 2) await sleep(5);
    const third = await call('firecrawl-scrape', { url: `${site.base}/page` });
    assert.equal(third.status, 429);
    assert.equal(third.text, 'Page scraping refused: 2 pages are being read for you already; try again when one is done');
    assert.equal((await call('firecrawl-scrape', { url: `${site.base}/page` }, 'other@x.io')).status, 200);
    site.release();
    for (const r of await Promise.all(held)) assert.equal(r.status, 200);
    assert.equal((await call('firecrawl-scrape', { url: `${site.base}/page` })).status, 200);
  });

  test('a conversion past its time or memory is ended, and reported', async () => {
    const slow = new HtmlConverter({ timeoutMs: 100 });
    const started = performance.now();
    await assert.rejects(slow.convert(FLAT_PAGE), { status: 502, message: 'Page scraping failed: the page took longer than 0.1 s to convert' });
    assert.ok(performance.now() - started < 5000);
    // The thread is gone: this process uses next to no processor time afterwards, where the
    // conversion would have gone on for a second or more.
    const cpu = process.cpuUsage();
    const from = performance.now();
    await sleep(500);
    const used = process.cpuUsage(cpu);
    assert.ok((used.user + used.system) / 1000 / (performance.now() - from) < 0.5, 'the conversion still runs');

    const small = new HtmlConverter({ memoryMb: 24 });
    assert.equal(await small.convert('<p>fits <em>well</em></p>'), 'fits _well_');
    await assert.rejects(small.convert(FLAT_PAGE), { status: 502, message: 'Page scraping failed: the page needs more than 24 MB to convert' });

    const cancel = new AbortController();
    const cancelled = new HtmlConverter().convert(FLAT_PAGE, cancel.signal);
    cancel.abort();
    await assert.rejects(cancelled, { status: 502, message: 'Page scraping failed: the request was cancelled' });
  });

  test('gives up on a page that does not finish in time', async () => {
    const tools = new WebTools({ testMode: true, timeoutMs: 300 });
    await assert.rejects(tools.scrape({ url: `${site.base}/slow` }), { status: 502, message: /no complete answer from 127\.0\.0\.1:\d+ within 0\.3 s/ });
  });

  test('outside test mode refuses this machine and private networks, before connecting', async () => {
    const tools = new WebTools({ testMode: false });
    for (const url of [
      `${site.base}/page`,
      'http://localhost:9/',
      'http://[::1]:9/',
      'http://10.1.2.3/',
      'http://192.168.0.1/',
      'http://169.254.169.254/latest',
      'http://0.0.0.0/',
    ]) {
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
          JSON.stringify({
            results: [{ title: 'A', link: 'https://a.example', snippet: 'about a', content: 'A body' }, { title: 'no url' }, { title: 'B', url: 'https://b.example' }],
          }),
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

  test('bounds the result count and the excluded domains before forwarding, and the answer it reads', async () => {
    let endless = null;
    const service = await fakeServer((req, res, body) => {
      const asked = JSON.parse(body.toString());
      if (asked.query === 'huge') {
        res.writeHead(200, { 'content-type': 'application/json', 'content-length': String(11 * 1024 * 1024) });
        return res.end(`{"results":[],"pad":"${'x'.repeat(11 * 1024 * 1024 - 24)}"}`);
      }
      if (asked.query === 'endless') {
        // Streams for as long as it is read, as a runaway answer would.
        endless = { written: 0, closed: false };
        res.writeHead(200, { 'content-type': 'application/json' });
        res.on('close', () => (endless.closed = true));
        const chunk = Buffer.alloc(64 * 1024, 'x');
        const pump = () => {
          while (!res.destroyed && endless.written < 400 * 1024 * 1024) {
            endless.written += chunk.length;
            if (!res.write(chunk)) return res.once('drain', pump);
          }
        };
        res.write('{"results":["');
        return pump();
      }
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({ results: [{ url: 'https://a.example' }] }));
    });
    const before = s.ctx.functions.web;
    s.ctx.functions.web = new WebTools({ testMode: true, searchUrl: `${service.url}/search` });
    try {
      const domains = (n) => Array.from({ length: n }, (_, i) => `site${i}.example`);
      assert.equal((await call('websearch', { query: 'q', limit: 1e9, excludeDomains: domains(50) })).status, 200);
      assert.deepEqual(JSON.parse(service.seen.at(-1).body), { query: 'q', limit: 20, scrape: true, excludeDomains: domains(50) });
      const refused = [
        [{ query: 'q', excludeDomains: domains(20_000) }, 'websearch takes at most 50 "excludeDomains", not 20000'],
        [{ query: 'q', excludeDomains: ['fine.example', 7] }, 'websearch "excludeDomains" must be domain names'],
        [{ query: 'q', excludeDomains: ['x'.repeat(300)] }, 'websearch "excludeDomains" must be domain names'],
      ];
      const forwarded = service.seen.length;
      for (const [json, message] of refused) {
        const r = await call('websearch', json);
        assert.equal(r.status, 400);
        assert.equal(r.text, message);
      }
      assert.equal(service.seen.length, forwarded, 'nothing refused reaches the paid service');

      for (const query of ['huge', 'endless']) {
        const r = await call('websearch', { query });
        assert.equal(r.status, 502, query);
        assert.equal(r.text, "Web search failed: the search service's answer is larger than 10 MB", query);
      }
      // The endless answer was left after the limit, not read on.
      while (!endless.closed) await sleep(5);
      assert.ok(endless.written < 32 * 1024 * 1024, `${endless.written} bytes were sent`);
    } finally {
      s.ctx.functions.web = before;
      await service.close();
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
