// The "firecrawl-scrape" and "websearch" functions. Scraping fetches the page here (http or https,
// at most 5 redirects, 2 MB, 15 s) and turns its HTML into markdown; addresses on this machine or
// on private networks are refused outside test mode, checked on every connection so that a name
// cannot point somewhere else between the check and the request. Searching forwards to the search
// service this server is configured with and answers its results as {data: {web: [...]}}; with none
// configured there are no results to give, and the function says so.
import dns from 'node:dns';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import TurndownService from 'turndown';
import { HttpError } from './http.js';

export const SCRAPE_MAX_BYTES = 2 * 1024 * 1024;
export const SCRAPE_MAX_REDIRECTS = 5;
export const WEB_TIMEOUT_MS = 15_000;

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

let turndown = null;
function converter() {
  if (!turndown) {
    turndown = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-' });
    turndown.remove(['script', 'style', 'noscript', 'template', 'iframe', 'svg', 'canvas', 'head', 'title', 'form', 'nav']);
  }
  return turndown;
}

export function htmlToMarkdown(html) {
  return converter()
    .turndown(html)
    .replace(/\n{3,}/g, '\n\n')
    .trim();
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
  constructor({ testMode = false, searchUrl = null, searchKey = null, timeoutMs = WEB_TIMEOUT_MS, maxBytes = SCRAPE_MAX_BYTES } = {}) {
    this.testMode = testMode;
    this.searchUrl = searchUrl;
    this.searchKey = searchKey;
    this.timeoutMs = timeoutMs;
    this.maxBytes = maxBytes;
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

  async scrape(body, signal) {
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
      if (reply.tooLarge) throw failed(`the page is larger than ${Math.round(this.maxBytes / (1024 * 1024))} MB`);
      if (reply.status < 200 || reply.status > 299) throw failed(`the page answered ${reply.status}`);
      const type = String(reply.headers['content-type'] ?? 'text/html').toLowerCase();
      const text = decode(reply.bytes, type);
      if (type.includes('html') || type.includes('xml')) return { markdown: htmlToMarkdown(text) };
      if (type.startsWith('text/')) return { markdown: text.trim() };
      throw failed(`the page is not text (${type.split(';')[0]})`);
    }
  }

  async search(body, signal) {
    if (!this.searchUrl) throw new HttpError(503, 'Web search is not available: this server has no web search provider');
    if (!body || typeof body.query !== 'string' || body.query.trim() === '') throw new HttpError(400, 'websearch needs a non-empty "query"');
    const request = { query: body.query, limit: Number.isInteger(body.limit) && body.limit > 0 ? body.limit : 4, scrape: body.scrape !== false };
    if (Array.isArray(body.excludeDomains) && body.excludeDomains.length > 0) request.excludeDomains = body.excludeDomains;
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
    const text = await upstream.text();
    if (!upstream.ok) throw new HttpError(502, `Web search failed: the search service answered ${upstream.status}`);
    let reply;
    try {
      reply = JSON.parse(text);
    } catch {
      throw new HttpError(502, 'Web search failed: the search service did not answer JSON');
    }
    return { data: { web: searchResults(reply).slice(0, request.limit) } };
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
