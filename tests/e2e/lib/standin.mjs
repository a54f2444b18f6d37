// A loopback stand-in for the Tavelin service and the two upstreams it names (chat and
// speech-to-text), in Node without dependencies, started by a test on 127.0.0.1 with a free port.
//
//   const svc = await StandIn.start();
//   svc.script('POST /svc//api/models', { status: 200, headers: { 'Content-Type': 'application/json' }, body: '{...}' });
//   svc.script('POST /up/chat', { status: 200, write: [{ data: 'data: ...\n', delayMs: 20 }, ...], end: 'close' });
//   svc.script('GET /svc//api/response', { close: 'no-answer' });
//   ... the program makes its requests ...
//   svc.of('POST /svc/api/error')   // every request recorded for that key, in order
//   await svc.waitFor('POST /svc/api/error')       // a detached report, once it came
//   await svc.noneWithin('POST /svc/api/activity', 500)  // or that none came in that time
//
// A reply is {status, headers, body} for a whole answer, or {status, headers, write: [{data,
// delayMs}], end} for a chunked one whose pieces go out with pauses (end: 'close' closes the
// connection before the final chunk), or {close: 'no-answer'} to close without answering. A key
// may hold a list of replies, used one per request (the last one repeats), or a function of the
// recorded request. A request without a script gets 404.
//
// Each recorded request: requestLine (the raw line, path as sent), method, path, headers (the
// [name, value] pairs in arrival order and case), body (a Buffer), text (the body as UTF-8) and,
// for multipart/form-data, parts [{name, filename, contentType, data}] in order.
import http from 'node:http';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function multipartParts(contentType, body) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? '');
  if (!m) return null;
  const delimiter = Buffer.from(`--${m[1] ?? m[2]}`);
  const parts = [];
  let at = body.indexOf(delimiter);
  while (at >= 0) {
    let start = at + delimiter.length;
    if (body.subarray(start, start + 2).toString() === '--') break; // the closing delimiter
    start += 2; // CRLF after the delimiter
    const next = body.indexOf(delimiter, start);
    if (next < 0) break;
    const part = body.subarray(start, next - 2); // without the CRLF before the next delimiter
    const split = part.indexOf('\r\n\r\n');
    const head = part.subarray(0, split).toString('utf8');
    const data = part.subarray(split + 4);
    const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] ?? '';
    parts.push({
      name: /\bname="([^"]*)"/.exec(disposition)?.[1] ?? null,
      filename: /\bfilename="([^"]*)"/.exec(disposition)?.[1] ?? null,
      contentType: /content-type:\s*([^\r\n]*)/i.exec(head)?.[1] ?? null,
      data,
    });
    at = next;
  }
  return parts;
}

export class StandIn {
  constructor(server) {
    this.server = server;
    this.port = server.address().port;
    this.url = `http://127.0.0.1:${this.port}`;
    this.scripts = new Map();
    this.used = new Map();
    this.requests = [];
    this.waiters = [];
    this.sockets = new Set();
  }

  static async start() {
    let standIn;
    const server = http.createServer((req, res) => standIn.handle(req, res));
    server.keepAliveTimeout = 1000;
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    standIn = new StandIn(server);
    server.on('connection', (socket) => {
      standIn.sockets.add(socket);
      socket.on('close', () => standIn.sockets.delete(socket));
    });
    return standIn;
  }

  script(key, reply) {
    this.scripts.set(key, reply);
    this.used.delete(key);
    return this;
  }

  // Forgets scripts and recorded requests.
  reset() {
    this.scripts.clear();
    this.used.clear();
    this.requests = [];
  }

  of(key) {
    return this.requests.filter((r) => `${r.method} ${r.path}` === key);
  }

  // Resolves with the first `count` requests for `key` once they came; rejects after timeoutMs.
  waitFor(key, { count = 1, timeoutMs = 5000 } = {}) {
    if (this.of(key).length >= count) return Promise.resolve(this.of(key).slice(0, count));
    return new Promise((resolve, reject) => {
      const waiter = {
        check: () => {
          if (this.of(key).length < count) return false;
          clearTimeout(waiter.timer);
          resolve(this.of(key).slice(0, count));
          return true;
        },
      };
      waiter.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`no ${count} request(s) ${key} within ${timeoutMs} ms (saw ${this.requests.map((r) => `${r.method} ${r.path}`).join(', ')})`));
      }, timeoutMs);
      this.waiters.push(waiter);
    });
  }

  // True when no request for `key` came within `quietMs` (a detached report that was not sent).
  async noneWithin(key, quietMs = 500) {
    await sleep(quietMs);
    return this.of(key).length === 0;
  }

  async close() {
    for (const s of this.sockets) s.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }

  nextReply(key, record) {
    let reply = this.scripts.get(key);
    if (Array.isArray(reply)) {
      const n = this.used.get(key) ?? 0;
      this.used.set(key, n + 1);
      reply = reply[Math.min(n, reply.length - 1)];
    }
    return typeof reply === 'function' ? reply(record) : reply;
  }

  handle(req, res) {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      const body = Buffer.concat(chunks);
      const headers = [];
      for (let i = 0; i < req.rawHeaders.length; i += 2) headers.push([req.rawHeaders[i], req.rawHeaders[i + 1]]);
      const contentType = headers.find(([n]) => n.toLowerCase() === 'content-type')?.[1];
      const record = {
        requestLine: `${req.method} ${req.url} HTTP/${req.httpVersion}`,
        method: req.method,
        path: req.url,
        headers,
        body,
        text: body.toString('utf8'),
        parts: /^multipart\/form-data/i.test(contentType ?? '') ? multipartParts(contentType, body) : null,
      };
      this.requests.push(record);
      this.waiters = this.waiters.filter((w) => !w.check());
      const key = `${req.method} ${req.url}`;
      const reply = this.nextReply(key, record);
      try {
        await this.answer(req, res, key, reply);
      } catch {
        res.destroy();
      }
    });
  }

  async answer(req, res, key, reply) {
    if (!reply) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      return res.end(`no script for ${key}`);
    }
    if (reply.close === 'no-answer') return req.socket.destroy();
    if (reply.write) {
      res.writeHead(reply.status ?? 200, reply.headers ?? {});
      res.flushHeaders();
      for (const piece of reply.write) {
        if (piece.delayMs) await sleep(piece.delayMs);
        res.write(piece.data);
      }
      if (reply.end === 'close') {
        // Gone before the final chunk: the body never completes.
        await sleep(20);
        return res.socket.destroy();
      }
      return res.end();
    }
    const body = reply.body ?? '';
    res.writeHead(reply.status ?? 200, { 'Content-Length': Buffer.byteLength(body), ...(reply.headers ?? {}) });
    res.end(body);
  }
}
