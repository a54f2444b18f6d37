// Small HTTP helpers shared by every route: bodies, JSON replies, errors with a status.

export class HttpError extends Error {
  // `body` is sent as JSON when it is an object, as text otherwise.
  constructor(status, body, headers = {}) {
    super(typeof body === 'string' ? body : (body?.message ?? body?.msg ?? JSON.stringify(body)));
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

export function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (Number.isFinite(declared) && declared > limit) {
      reject(new HttpError(413, { message: `request body over ${limit} bytes` }));
      req.resume();
      return;
    }
    const parts = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, { message: `request body over ${limit} bytes` }));
        req.destroy();
        return;
      }
      parts.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

// The body as JSON; an empty body is `fallback`. Bad JSON is the caller's 400.
export function parseJsonBody(buf, fallback = {}) {
  if (!buf || buf.length === 0) return fallback;
  try {
    return JSON.parse(buf.toString('utf8'));
  } catch {
    throw new HttpError(400, { message: 'request body is not valid JSON' });
  }
}

// The body as a JSON object (an empty body is {}); null, a list or a number is the caller's 400.
export function parseJsonObject(buf) {
  const value = parseJsonBody(buf, {});
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new HttpError(400, { message: 'request body must be a JSON object' });
  }
  return value;
}

export function send(res, status, body, headers = {}) {
  if (res.headersSent) {
    res.end();
    return;
  }
  let payload = body;
  const h = { ...headers };
  const hasType = Object.keys(h).some((k) => k.toLowerCase() === 'content-type');
  if (body === undefined || body === null) {
    payload = undefined;
  } else if (Buffer.isBuffer(body)) {
    if (!hasType) h['Content-Type'] = 'application/octet-stream';
  } else if (typeof body === 'string') {
    if (!hasType) h['Content-Type'] = 'text/plain; charset=utf-8';
  } else {
    payload = JSON.stringify(body);
    if (!hasType) h['Content-Type'] = 'application/json; charset=utf-8';
  }
  if (payload !== undefined) h['Content-Length'] = Buffer.byteLength(payload);
  res.writeHead(status, h);
  res.end(payload);
}

export function sendJson(res, status, body, headers = {}) {
  send(res, status, body ?? null, headers);
}

export function sendError(res, err) {
  if (err instanceof HttpError) {
    send(res, err.status, err.body, err.headers);
    return;
  }
  console.error('[server] unexpected failure:', err);
  send(res, 500, { message: 'internal server error' });
}

export function bearerToken(req) {
  const h = req.headers.authorization;
  if (typeof h !== 'string') return null;
  const m = /^Bearer\s+(.+)$/i.exec(h.trim());
  return m ? m[1].trim() : null;
}

export function isTextual(contentType) {
  if (!contentType) return false;
  return /^(text\/|application\/(json|x-www-form-urlencoded|[\w.+-]*\+json|javascript))/i.test(contentType);
}
