// The server functions under /functions/v1/<name>. Each needs a signed-in user's access token;
// a missing, forged or expired one gets 401 before anything runs.
import { setTimeout as sleep } from 'node:timers/promises';
import { HttpError, parseJsonBody, parseJsonObject, send, sendJson } from './http.js';
import { WebTools, webToolsConfig } from './webtools.js';

export const FUNCTIONS = ['chat', 'embeddings', 'websearch', 'firecrawl-scrape', 'tts', 'stt', 'stt-intel', 'sync', 'account-delete'];

const gatewayError = (message) => new HttpError(401, { code: 401, message });

export class FunctionsService {
  constructor(ctx) {
    this.ctx = ctx;
    this.deleteUser = ctx.db.prepare('DELETE FROM users WHERE id = ?');
    this.dropCodes = ctx.db.prepare('DELETE FROM one_time_codes WHERE email = ?');
    this.web = ctx.web ?? new WebTools({ testMode: ctx.config.testMode, ...webToolsConfig(ctx.env ?? process.env) });
  }

  user(req) {
    if (!req.headers.authorization) throw gatewayError('Missing authorization header');
    const who = this.ctx.auth.identify(req);
    if (who.kind === 'user') return who.user;
    if (who.kind === 'error' && who.reason === 'expired') throw gatewayError('Invalid JWT: token is expired');
    throw gatewayError('Invalid JWT');
  }

  async handle(req, res, name, body, signal) {
    if (!FUNCTIONS.includes(name)) throw new HttpError(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
    if (req.method !== 'POST') throw new HttpError(405, { code: 'METHOD_NOT_ALLOWED', message: `${name} takes POST requests` });
    const user = this.user(req);
    const script = this.ctx.takeScript?.(name, body);
    if (script) return playScript(res, script, signal);

    const ai = this.ctx.ai;
    switch (name) {
      case 'chat':
        return ai.chat(parseJsonObject(body), res, signal);
      case 'embeddings':
        return sendJson(res, 200, await ai.embeddings(parseJsonObject(body), signal));
      case 'tts': {
        const audio = await ai.tts(parseJsonObject(body), signal);
        return send(res, 200, audio.bytes, { 'Content-Type': audio.contentType });
      }
      case 'stt':
        return sendJson(res, 200, await ai.stt(body, req.headers['content-type'], signal));
      case 'stt-intel':
        return sendJson(res, 200, await ai.intel(parseJsonObject(body), signal));
      case 'websearch':
        return sendJson(res, 200, await this.web.search(parseJsonBody(body), signal));
      case 'firecrawl-scrape':
        return sendJson(res, 200, await this.web.scrape(parseJsonBody(body), signal, user.id));
      case 'sync':
        return sendJson(res, 200, await this.ctx.sync.exchange(user.id, parseJsonBody(body)));
      case 'account-delete':
        // Sessions, profile and the sync store go with the user (foreign keys cascade), after
        // any sync request of theirs still being stored.
        await this.ctx.sync.forUser(user.id, () =>
          this.ctx.db.transaction(() => {
            this.deleteUser.run(user.id);
            this.dropCodes.run(user.email);
          })(),
        );
        return sendJson(res, 200, {});
      default:
        throw new HttpError(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
    }
  }
}

// A scripted reply of the test mode: status, headers and either one body or pieces written
// with delays between them (to test streaming readers and time-outs).
export async function playScript(res, script, signal) {
  const status = script.status ?? 200;
  const headers = { ...(script.headers ?? {}) };
  if (!script.pieces) {
    let body = script.bodyBase64 !== undefined ? Buffer.from(script.bodyBase64, 'base64') : script.body;
    if (body !== undefined && body !== null && typeof body !== 'string' && !Buffer.isBuffer(body)) body = JSON.stringify(body);
    if (script.delayMs) await sleep(script.delayMs, undefined, { signal }).catch(() => {});
    if (signal?.aborted) return;
    if (body !== undefined && body !== null && !Object.keys(headers).some((k) => k.toLowerCase() === 'content-type')) {
      headers['Content-Type'] = typeof script.body === 'object' && script.bodyBase64 === undefined ? 'application/json' : 'text/plain; charset=utf-8';
    }
    return send(res, status, body ?? null, headers);
  }
  res.writeHead(status, headers);
  if (typeof res.flushHeaders === 'function') res.flushHeaders();
  for (const piece of script.pieces) {
    if (piece.delayMs) {
      try {
        await sleep(piece.delayMs, undefined, { signal });
      } catch {
        break;
      }
    }
    if (res.destroyed || signal?.aborted) break;
    if (piece.destroy) {
      // Break the connection mid-body, as a failing network would.
      res.destroy();
      return;
    }
    res.write(piece.base64 !== undefined ? Buffer.from(piece.base64, 'base64') : String(piece.data ?? ''));
  }
  res.end();
}
