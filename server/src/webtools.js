// The "firecrawl-scrape" and "websearch" functions. Scraping fetches the page here (http or https,
// at most 5 redirects, 2 MB, 15 s, gzip, deflate or brotli encoding decoded) and turns its HTML
// into markdown in a worker thread that is ended when it takes too long or too much memory, so a
// hostile page never holds the server; a user has at most 2 scrapes running at once. Addresses
// on this machine or on private networks are refused outside test mode, checked on every
// connection so that a name cannot point somewhere else between the check and the request.
// Searching forwards to the search service this server is configured with, with the result count
// and the excluded domains bounded, reads at most 10 MB of its answer and answers its results as
// {data: {web: [...]}}; with none configured there are no results to give, and the function says so.
import dns from 'node:dns';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import { promisify } from 'node:util';
import { Worker } from 'node:worker_threads';
import zlib from 'node:zlib';
import { HttpError } from './http.js';

export const SCRAPE_MAX_BYTES = 2 * 1024 * 1024;
export const SCRAPE_MAX_REDIRECTS = 5;
export const WEB_TIMEOUT_MS = 15_000;
export const SCRAPES_PER_USER = 2;
export const CONVERT_TIMEOUT_MS = 15_000;
export const CONVERT_MEMORY_MB = 256;
export const CONVERSIONS_AT_ONCE = 4;
export const SEARCH_MAX_RESULTS = 20;
export const SEARCH_MAX_EXCLUDED_DOMAINS = 50;
export const SEARCH_MAX_ANSWER_BYTES = 10 * 1024 * 1024;

export function webToolsConfig(env = process.env) {
  const url = (env.TAVELIN_SEARCH_URL ?? '').trim();
  return {
    searchUrl: /^https?:\/\//i.test(url) ? url : null,
    searchKey: (env.TAVELIN_SEARCH_API_KEY ?? '').trim() || null,
  };
}

const PRIVATE = new net.BlockList();
for (const [address, prefix] of [
  ['0.0.0.0', 8],
  ['10.0.0.0', 8],
  ['100.64.0.0', 10],
  ['127.0.0.0', 8],
  ['169.254.0.0', 16],
  ['172.16.0.0', 12],
  ['192.0.0.0', 24],
  ['192.168.0.0', 16],
  ['198.18.0.0', 15],
  ['224.0.0.0', 3],
]) {
  PRIVATE.addSubnet(address, prefix, 'ipv4');
}
for (const [address, prefix] of [
  ['::', 128],
  ['::1', 128],
  ['fc00::', 7],
  ['fe80::', 10],
  ['ff00::', 8],
]) {
  PRIVATE.addSubnet(address, prefix, 'ipv6');
}

// Loopback, private, link-local, shared, multicast and unspecified addresses (IPv4-mapped IPv6
// included).
export function isPrivateAddress(address) {
  const family = net.isIP(address);
  if (family === 4) return PRIVATE.check(address, 'ipv4');
  if (family === 6) {
    const mapped = /^::ffff:(\d+\.\d+\.\d+\.\d+)$/i.exec(address);
    if (mapped) return PRIVATE.check(mapped[1], 'ipv4');
    return PRIVATE.check(address, 'ipv6');
  }
  return true;
}

function refused(host) {
  return new HttpError(400, `Page scraping refused: ${host} is not a public address`);
}

function failed(reason) {
  return new HttpError(502, `Page scraping failed: ${reason}`);
}

const mb = (bytes) => `${Math.round(bytes / (1024 * 1024))} MB`;

// HTML to markdown in worker threads (htmlworker.js), a few at a time; the others wait their turn.
// A conversion that runs past its time or memory is ended there: Worker#terminate stops the
// thread's JavaScript wherever it is.
export class HtmlConverter {
  constructor({ timeoutMs = CONVERT_TIMEOUT_MS, memoryMb = CONVERT_MEMORY_MB, atOnce = CONVERSIONS_AT_ONCE } = {}) {
    this.timeoutMs = timeoutMs;
    this.memoryMb = memoryMb;
    this.atOnce = atOnce;
    this.running = 0;
    this.waiting = [];
  }

  async convert(html, signal) {
    await this.turn(signal);
    try {
      return await this.run(html, signal);
    } finally {
      const next = this.waiting.shift();
      if (next) next();
      else this.running--;
    }
  }

  turn(signal) {
    if (signal?.aborted) return Promise.reject(failed('the request was cancelled'));
    if (this.running < this.atOnce) {
      this.running++;
      return Promise.resolve();
    }
    return new Promise((resolve, reject) => {
      const go = () => {
        signal?.removeEventListener('abort', cancel);
        resolve();
      };
      const cancel = () => {
        this.waiting.splice(this.waiting.indexOf(go), 1);
        reject(failed('the request was cancelled'));
      };
      signal?.addEventListener('abort', cancel, { once: true });
      this.waiting.push(go);
    });
  }

  run(html, signal) {
    if (signal?.aborted) return Promise.reject(failed('the request was cancelled'));
    return new Promise((resolve, reject) => {
      const worker = new Worker(new URL('./htmlworker.js', import.meta.url), {
        workerData: { html },
        resourceLimits: { maxOldGenerationSizeMb: this.memoryMb, maxYoungGenerationSizeMb: 32 },
      });
      let settled = false;
      const finish = (settle, value) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        signal?.removeEventListener('abort', cancel);
        worker.terminate().catch(() => {});
        settle(value);
      };
      const timer = setTimeout(() => finish(reject, failed(`the page took longer than ${this.timeoutMs / 1000} s to convert`)), this.timeoutMs);
      const cancel = () => finish(reject, failed('the request was cancelled'));
      signal?.addEventListener('abort', cancel, { once: true });
      worker.once('message', (m) =>
        typeof m?.markdown === 'string' ? finish(resolve, m.markdown) : finish(reject, failed(`the page could not be converted (${m?.error})`)),
      );
      worker.once('error', (err) =>
        finish(
          reject,
          failed(
            err?.code === 'ERR_WORKER_OUT_OF_MEMORY'
              ? `the page needs more than ${this.memoryMb} MB to convert`
              : `the page could not be converted (${err?.message ?? err})`,
          ),
        ),
      );
      worker.once('exit', (code) => finish(reject, failed(`the page could not be converted (the conversion ended with ${code})`)));
    });
  }
}

// Content codings a page may come in; anything else is refused rather than shown as text.
const DECODERS = {
  gzip: promisify(zlib.gunzip),
  'x-gzip': promisify(zlib.gunzip),
  br: promisify(zlib.brotliDecompress),
  deflate: async (bytes, options) => {
    // "deflate" is meant to be zlib-wrapped; some servers send it raw.
    try {
      return await promisify(zlib.inflate)(bytes, options);
    } catch (err) {
      if (err?.code === 'ERR_BUFFER_TOO_LARGE') throw err;
      return promisify(zlib.inflateRaw)(bytes, options);
    }
  },
};

// The body with its content codings undone (the last applied first), at most `maxBytes` long.
async function decodeContent(bytes, contentEncoding, maxBytes) {
  const codings = String(contentEncoding ?? '')
    .split(',')
    .map((c) => c.trim().toLowerCase())
    .filter((c) => c && c !== 'identity');
  if (codings.length > 2) throw failed(`the page is encoded ${codings.length} times over (${codings.join(', ')})`);
  let out = bytes;
  for (const coding of codings.reverse()) {
    const decoder = DECODERS[coding];
    if (!decoder) throw failed(`the page is encoded as "${coding.slice(0, 40)}", which this server does not read`);
    try {
      out = await decoder(out, { maxOutputLength: maxBytes });
    } catch (err) {
      if (err?.code === 'ERR_BUFFER_TOO_LARGE' || err instanceof RangeError) throw failed(`the page is larger than ${mb(maxBytes)}`);
      throw failed(`the page's ${coding} encoding is damaged`);
    }
  }
  return out;
}

function charsetOf(contentType) {
  const m = /charset\s*=\s*"?([\w-]+)/i.exec(contentType ?? '');
  return m ? m[1].toLowerCase() : 'utf-8';
}

function decode(bytes, contentType) {
  try {
    return new TextDecoder(charsetOf(contentType)).decode(bytes);
  } catch {
    return new TextDecoder('utf-8').decode(bytes);
  }
}

export class WebTools {
  constructor({
    testMode = false,
    searchUrl = null,
    searchKey = null,
    timeoutMs = WEB_TIMEOUT_MS,
    maxBytes = SCRAPE_MAX_BYTES,
    scrapesPerUser = SCRAPES_PER_USER,
    converter = new HtmlConverter(),
    maxSearchAnswerBytes = SEARCH_MAX_ANSWER_BYTES,
  } = {}) {
    this.testMode = testMode;
    this.searchUrl = searchUrl;
    this.searchKey = searchKey;
    this.timeoutMs = timeoutMs;
    this.maxBytes = maxBytes;
    this.scrapesPerUser = scrapesPerUser;
    this.converter = converter;
    this.maxSearchAnswerBytes = maxSearchAnswerBytes;
    this.scraping = new Map(); // user id -> scrapes running
  }

  // Resolves for the connection and refuses a private answer (outside test mode).
  lookup = (hostname, options, callback) => {
    dns.lookup(hostname, { ...options, all: true }, (err, addresses) => {
      if (err) return callback(err);
      const usable = this.testMode ? addresses : addresses.filter((a) => !isPrivateAddress(a.address));
      if (usable.length === 0) {
        const e = new Error(`${hostname} is not a public address`);
        e.code = 'EREFUSEDPRIVATE';
        return callback(e);
      }
      if (options.all) return callback(null, usable);
      return callback(null, usable[0].address, usable[0].family);
    });
  };

  checkTarget(url) {
    if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new HttpError(400, 'firecrawl-scrape needs an http:// or https:// "url"');
    const host = url.hostname.replace(/^\[|\]$/g, '');
    if (!this.testMode && (host === 'localhost' || host.endsWith('.localhost') || (net.isIP(host) && isPrivateAddress(host)))) throw refused(host);
  }

  // One GET: {status, headers, bytes} with the body cut off at the size limit (then `tooLarge`).
  get(url, signal) {
    const client = url.protocol === 'https:' ? https : http;
    return new Promise((resolve, reject) => {
      const req = client.request(
        url,
        { method: 'GET', lookup: this.lookup, signal, headers: { 'user-agent': 'tavelin-server', accept: 'text/html, text/plain, text/markdown;q=0.9, */*;q=0.1' } },
        (res) => {
          const chunks = [];
          let size = 0;
          const status = res.statusCode ?? 0;
          if (status >= 300 && status < 400) {
            res.resume();
            resolve({ status, headers: res.headers, bytes: Buffer.alloc(0) });
            return;
          }
          res.on('data', (chunk) => {
            size += chunk.length;
            if (size > this.maxBytes) {
              req.destroy();
              resolve({ status, headers: res.headers, tooLarge: true });
              return;
            }
            chunks.push(chunk);
          });
          res.on('end', () => resolve({ status, headers: res.headers, bytes: Buffer.concat(chunks) }));
          res.on('error', reject);
        },
      );
      req.on('error', reject);
      req.end();
    });
  }

  // One user's scrapes run at most `scrapesPerUser` at a time; more at once are refused.
  async scrape(body, signal, userId = '') {
    const running = this.scraping.get(userId) ?? 0;
    if (running >= this.scrapesPerUser) {
      throw new HttpError(429, `Page scraping refused: ${running} pages are being read for you already; try again when one is done`);
    }
    this.scraping.set(userId, running + 1);
    try {
      return await this.scrapeOne(body, signal);
    } finally {
      const left = this.scraping.get(userId) - 1;
      if (left > 0) this.scraping.set(userId, left);
      else this.scraping.delete(userId);
    }
  }

  async scrapeOne(body, signal) {
    if (!body || typeof body.url !== 'string') throw new HttpError(400, 'firecrawl-scrape needs a "url"');
    let url;
    try {
      url = new URL(body.url.trim());
    } catch {
      throw new HttpError(400, 'firecrawl-scrape needs an http:// or https:// "url"');
    }
    const timeout = AbortSignal.timeout(this.timeoutMs);
    const both = signal ? AbortSignal.any([signal, timeout]) : timeout;
    for (let redirects = 0; ; redirects++) {
      this.checkTarget(url);
      let reply;
      try {
        reply = await this.get(url, both);
      } catch (err) {
        if (err?.code === 'EREFUSEDPRIVATE') throw refused(url.hostname);
        if (timeout.aborted) throw failed(`no complete answer from ${url.host} within ${this.timeoutMs / 1000} s`);
        throw failed(`${url.host} could not be reached (${err?.code ?? err?.message ?? err})`);
      }
      if (reply.status >= 300 && reply.status < 400 && reply.headers.location) {
        if (redirects >= SCRAPE_MAX_REDIRECTS) throw failed(`more than ${SCRAPE_MAX_REDIRECTS} redirects`);
        url = new URL(reply.headers.location, url);
        continue;
      }
      if (reply.tooLarge) throw failed(`the page is larger than ${mb(this.maxBytes)}`);
      if (reply.status < 200 || reply.status > 299) throw failed(`the page answered ${reply.status}`);
      const type = String(reply.headers['content-type'] ?? 'text/html').toLowerCase();
      const isHtml = type.includes('html') || type.includes('xml');
      if (!isHtml && !type.startsWith('text/')) throw failed(`the page is not text (${type.split(';')[0]})`);
      const text = decode(await decodeContent(reply.bytes, reply.headers['content-encoding'], this.maxBytes), type);
      if (isHtml) return { markdown: await this.converter.convert(text, signal) };
      return { markdown: text.trim() };
    }
  }

  async search(body, signal) {
    if (!this.searchUrl) throw new HttpError(503, 'Web search is not available: this server has no web search provider');
    if (!body || typeof body.query !== 'string' || body.query.trim() === '') throw new HttpError(400, 'websearch needs a non-empty "query"');
    // The provider is paid by the result: the count asked for is held to what a page of
    // results shows, and the excluded domains to a list a person would write.
    const limit = Number.isInteger(body.limit) && body.limit > 0 ? Math.min(body.limit, SEARCH_MAX_RESULTS) : 4;
    const request = { query: body.query, limit, scrape: body.scrape !== false };
    if (Array.isArray(body.excludeDomains) && body.excludeDomains.length > 0) {
      if (body.excludeDomains.length > SEARCH_MAX_EXCLUDED_DOMAINS) {
        throw new HttpError(400, `websearch takes at most ${SEARCH_MAX_EXCLUDED_DOMAINS} "excludeDomains", not ${body.excludeDomains.length}`);
      }
      if (!body.excludeDomains.every((d) => typeof d === 'string' && d.length > 0 && d.length <= 253)) {
        throw new HttpError(400, 'websearch "excludeDomains" must be domain names');
      }
      request.excludeDomains = body.excludeDomains;
    }
    const timeout = AbortSignal.timeout(this.timeoutMs);
    let upstream;
    try {
      upstream = await fetch(this.searchUrl, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...(this.searchKey ? { Authorization: `Bearer ${this.searchKey}` } : {}) },
        body: JSON.stringify(request),
        signal: signal ? AbortSignal.any([signal, timeout]) : timeout,
      });
    } catch (err) {
      throw new HttpError(502, `Web search failed: the search service could not be reached (${err?.cause?.code ?? err?.name ?? err})`);
    }
    if (!upstream.ok) {
      await upstream.body?.cancel().catch(() => {});
      throw new HttpError(502, `Web search failed: the search service answered ${upstream.status}`);
    }
    const text = await this.readAnswer(upstream);
    let reply;
    try {
      reply = JSON.parse(text);
    } catch {
      throw new HttpError(502, 'Web search failed: the search service did not answer JSON');
    }
    return { data: { web: searchResults(reply).slice(0, request.limit) } };
  }

  // The search service's answer as text, refused past its size limit before more is read.
  async readAnswer(upstream) {
    const max = this.maxSearchAnswerBytes;
    const tooLarge = () => new HttpError(502, `Web search failed: the search service's answer is larger than ${mb(max)}`);
    if (Number(upstream.headers.get('content-length')) > max) {
      await upstream.body?.cancel().catch(() => {});
      throw tooLarge();
    }
    const chunks = [];
    let size = 0;
    try {
      for await (const chunk of upstream.body ?? []) {
        size += chunk.length;
        if (size > max) throw tooLarge();
        chunks.push(chunk);
      }
    } catch (err) {
      if (err instanceof HttpError) throw err;
      throw new HttpError(502, `Web search failed: the search service's answer broke off (${err?.cause?.code ?? err?.name ?? err})`);
    }
    return Buffer.concat(chunks).toString('utf8');
  }
}

// The results of a search service's answer, in the shapes such services use.
export function searchResults(reply) {
  const list = Array.isArray(reply?.data?.web)
    ? reply.data.web
    : Array.isArray(reply?.web)
      ? reply.web
      : Array.isArray(reply?.data)
        ? reply.data
        : Array.isArray(reply?.results)
          ? reply.results
          : [];
  const text = (v) => (typeof v === 'string' ? v : '');
  return list
    .filter((r) => r && typeof r === 'object')
    .map((r) => ({
      title: text(r.title),
      url: text(r.url) || text(r.link),
      description: text(r.description) || text(r.snippet),
      markdown: text(r.markdown) || text(r.content),
    }))
    .filter((r) => r.url !== '');
}
