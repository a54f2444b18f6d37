// Public storage: GET /storage/v1/object/public/<bucket>/<path> served from the public folder,
// `<public dir>/<bucket>/<path>` (the update manifest is downloads/latest.json).
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { HttpError } from './http.js';

const TYPES = {
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.md': 'text/markdown; charset=utf-8',
  '.sig': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.html': 'text/html; charset=utf-8',
};

const notFound = () => new HttpError(404, { statusCode: '404', error: 'not_found', message: 'Object not found' });

// The file for a request path, or null when the path names nothing inside the folder.
export function resolvePublicPath(root, rest) {
  if (!root) return null;
  const segments = rest.split('/');
  const clean = [];
  for (const raw of segments) {
    let seg;
    try {
      seg = decodeURIComponent(raw);
    } catch {
      return null;
    }
    if (seg === '' || seg === '.' || seg === '..' || seg.includes('/') || seg.includes('\\') || seg.includes('\0')) return null;
    clean.push(seg);
  }
  if (clean.length < 2) return null;
  const base = path.resolve(root);
  const file = path.resolve(base, ...clean);
  return file.startsWith(base + path.sep) ? file : null;
}

export async function servePublic(req, res, root, rest) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    throw new HttpError(405, { statusCode: '405', error: 'method_not_allowed', message: 'public objects are read-only' });
  }
  const file = resolvePublicPath(root, rest);
  if (!file) throw notFound();
  let info;
  try {
    info = await stat(file);
  } catch {
    throw notFound();
  }
  if (!info.isFile()) throw notFound();
  const headers = {
    'Content-Type': TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream',
    'Content-Length': info.size,
    'Cache-Control': 'no-cache',
    'Last-Modified': info.mtime.toUTCString(),
  };
  res.writeHead(200, headers);
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  await new Promise((resolve) => {
    const stream = createReadStream(file);
    stream.on('error', () => {
      res.destroy();
      resolve();
    });
    stream.on('end', resolve);
    stream.pipe(res);
  });
}
