// The AI functions, forwarded to an OpenAI-compatible provider (TAVELIN_AI_BASE_URL with
// TAVELIN_AI_API_KEY). Without a provider, or when the provider has no such service, they answer
// 503 with a one-line reason; they never make an answer up.
import { Readable } from 'node:stream';
import { HttpError } from './http.js';

const TIMEOUT_MS = 120_000;

function unavailable(reason) {
  return new HttpError(503, reason);
}

function oneLine(text, max = 300) {
  const t = String(text ?? '')
    .replace(/\s+/g, ' ')
    .trim();
  return t.length > max ? `${t.slice(0, max)}…` : t;
}

// The reason inside a provider's error body ({"error": {"message"}} or {"error": "..."}),
// else the body itself, on one line.
function providerMessage(raw) {
  try {
    const j = JSON.parse(raw);
    const m = j?.error?.message ?? j?.error ?? j?.message;
    if (typeof m === 'string' && m.trim()) return oneLine(m);
  } catch {
    // not JSON: the text as it came
  }
  return oneLine(raw);
}

export class AiProvider {
  constructor(config) {
    this.config = config.ai;
  }

  requireProvider(what) {
    if (!this.config.baseUrl) {
      throw unavailable(`${what} is not available: no AI provider is configured on this server (set TAVELIN_AI_BASE_URL)`);
    }
  }

  // POST to the provider; failures become our own answer. A 401/403 of the provider is a
  // server-side key problem, never the caller's session: it must not look like one.
  async post(what, path, init, signal) {
    this.requireProvider(what);
    const headers = { ...(init.headers ?? {}) };
    if (this.config.apiKey) headers.Authorization = `Bearer ${this.config.apiKey}`;
    const timeout = AbortSignal.timeout(TIMEOUT_MS);
    let res;
    try {
      res = await fetch(`${this.config.baseUrl}${path}`, {
        method: 'POST',
        ...init,
        headers,
        signal: signal ? AbortSignal.any([signal, timeout]) : timeout,
      });
    } catch (err) {
      if (signal?.aborted) throw err;
      throw new HttpError(502, `${what} failed: the AI provider could not be reached (${oneLine(err.cause?.message ?? err.message, 120)})`);
    }
    if (res.ok) return res;
    const text = providerMessage(await res.text().catch(() => ''));
    if (res.status === 404 || res.status === 405 || res.status === 501) {
      throw unavailable(`${what} is not available: the AI provider has no ${path} service (${res.status})`);
    }
    if (res.status === 401 || res.status === 403) {
      throw new HttpError(502, `${what} failed: the AI provider refused this server's API key (${res.status})${text ? `: ${text}` : ''}`);
    }
    const status = res.status === 429 || (res.status >= 400 && res.status < 500) ? res.status : 502;
    throw new HttpError(status, `${what} failed: the AI provider answered ${res.status}${text ? `: ${text}` : ''}`);
  }

  // "chat": the provider's streamed completion, passed through piece by piece.
  async chat(body, res, signal) {
    if (!Array.isArray(body.messages) || body.messages.length === 0) {
      throw new HttpError(400, 'chat needs a non-empty "messages" list');
    }
    const request = {
      model: this.config.chatModel || body.model,
      messages: body.messages,
      stream: true,
    };
    if (body.max_tokens !== undefined) request.max_tokens = body.max_tokens;
    const upstream = await this.post(
      'Chat',
      '/chat/completions',
      {
        headers: { 'Content-Type': 'application/json', Accept: 'text/event-stream' },
        body: JSON.stringify(request),
      },
      signal,
    );
    res.writeHead(200, {
      'Content-Type': upstream.headers.get('content-type') || 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-cache',
      'X-Accel-Buffering': 'no',
    });
    if (typeof res.flushHeaders === 'function') res.flushHeaders();
    if (!upstream.body) {
      res.end();
      return;
    }
    try {
      for await (const piece of Readable.fromWeb(upstream.body)) {
        if (res.destroyed) break;
        res.write(piece);
      }
    } catch (err) {
      if (!signal?.aborted) console.error('[ai] chat stream from the provider broke off:', err.message);
    }
    res.end();
  }

  async embeddings(body, signal) {
    if (!(typeof body.input === 'string' || Array.isArray(body.input))) {
      throw new HttpError(400, 'embeddings needs "input": a text or a list of texts');
    }
    const upstream = await this.post(
      'Embeddings',
      '/embeddings',
      {
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ input: body.input, model: this.config.embeddingModel || body.model }),
      },
      signal,
    );
    return upstream.json();
  }

  async tts(body, signal) {
    if (typeof body.text !== 'string' || body.text.trim() === '') throw new HttpError(400, 'tts needs a non-empty "text"');
    const upstream = await this.post(
      'Speech',
      '/audio/speech',
      {
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          model: this.config.ttsModel,
          input: body.text,
          voice: body.voice ?? 'nova',
          response_format: body.format ?? 'mp3',
          speed: body.speed ?? 1.15,
        }),
      },
      signal,
    );
    return {
      contentType: upstream.headers.get('content-type') || 'audio/mpeg',
      bytes: Buffer.from(await upstream.arrayBuffer()),
    };
  }

  // "stt": the audio as sent, to the provider's transcription endpoint.
  async stt(bytes, contentType, signal) {
    if (!bytes.length) throw new HttpError(400, 'stt needs the audio as the request body');
    const type = contentType || 'audio/wav';
    const ext = /mpeg|mp3/.test(type) ? 'mp3' : /webm/.test(type) ? 'webm' : /ogg/.test(type) ? 'ogg' : 'wav';
    const form = new FormData();
    form.append('file', new Blob([bytes], { type }), `speech.${ext}`);
    form.append('model', this.config.sttModel);
    form.append('response_format', 'json');
    const upstream = await this.post('Transcription', '/audio/transcriptions', { body: form }, signal);
    const data = await upstream.json().catch(() => null);
    if (!data || typeof data.text !== 'string') {
      throw new HttpError(502, 'Transcription failed: the AI provider gave no transcript text');
    }
    return { transcript: data.text.trim() };
  }

  // "stt-intel": topics, intents and sentiment of a transcript, asked of the provider's chat
  // model as JSON.
  async intel(body, signal) {
    if (typeof body.text !== 'string' || body.text.trim() === '') throw new HttpError(400, 'stt-intel needs a non-empty "text"');
    const upstream = await this.post(
      'Live signals',
      '/chat/completions',
      {
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          model: this.config.chatModel || 'openai/gpt-5-nano',
          messages: [
            {
              role: 'system',
              content:
                'Read the conversation transcript. Reply with only a JSON object: {"topics": [up to 5 short noun phrases], ' +
                '"intents": [up to 3 short phrases of what the speakers want], "sentiment": "positive" | "neutral" | "negative" | "mixed"}.',
            },
            { role: 'user', content: body.text.slice(0, 12_000) },
          ],
        }),
      },
      signal,
    );
    const data = await upstream.json().catch(() => null);
    const content = data?.choices?.[0]?.message?.content;
    const json = typeof content === 'string' ? /\{[\s\S]*\}/.exec(content)?.[0] : null;
    let parsed;
    try {
      parsed = json ? JSON.parse(json) : null;
    } catch {
      parsed = null;
    }
    if (!parsed || typeof parsed !== 'object') throw new HttpError(502, 'Live signals failed: the AI provider did not answer with JSON');
    const list = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string') : []);
    return {
      topics: list(parsed.topics),
      intents: list(parsed.intents),
      sentiment: typeof parsed.sentiment === 'string' ? parsed.sentiment : '',
    };
  }
}
