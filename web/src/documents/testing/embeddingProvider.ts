// A stand-in for an OpenAI-compatible embeddings API on a loopback port: each text's vector is its
// words hashed into 64 dimensions, so texts that share words are similar and others are not. It
// can be told to fail, and it counts the requests it answered.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export const DIMENSIONS = 64;

export function wordVector(text: string): number[] {
  const v = new Array<number>(DIMENSIONS).fill(0);
  for (const word of text.toLowerCase().match(/[a-z0-9]+/g) ?? []) {
    let h = 0;
    for (const ch of word) h = (h * 31 + ch.charCodeAt(0)) >>> 0;
    v[h % DIMENSIONS]! += 1;
  }
  return v;
}

export interface EmbeddingProvider {
  readonly url: string;
  requests: Array<{ path: string; authorization: string | undefined; input: string[] }>;
  // The next `n` requests answer this status.
  failNext(n: number, status?: number, body?: string): void;
  close(): Promise<void>;
}

export async function startEmbeddingProvider(): Promise<EmbeddingProvider> {
  let failures: { n: number; status: number; body: string } = { n: 0, status: 500, body: '' };
  const requests: EmbeddingProvider['requests'] = [];
  const server: Server = createServer((req, res) => {
    let body = '';
    req.on('data', (d: Buffer) => (body += d.toString()));
    req.on('end', () => {
      const path = req.url ?? '';
      if (!path.endsWith('/embeddings')) {
        res.writeHead(404).end('not here');
        return;
      }
      const parsed = JSON.parse(body || '{}') as { input?: string | string[] };
      const input = typeof parsed.input === 'string' ? [parsed.input] : (parsed.input ?? []);
      requests.push({ path, authorization: req.headers.authorization, input });
      if (failures.n > 0) {
        failures.n--;
        res.writeHead(failures.status, { 'Content-Type': 'application/json' }).end(failures.body);
        return;
      }
      // Out of order on purpose: readers sort by index.
      const data = input.map((text, index) => ({ index, embedding: wordVector(text) })).reverse();
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ data }));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    failNext(n, status = 500, text = '{"error":"boom"}') {
      failures = { n, status, body: text };
    },
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
