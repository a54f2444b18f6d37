// The copilot's tests against the local server in test mode: a page of the program (its own
// modules, fake bridge with the SQL test database, the real backend client) signed in to the
// server, and the server's scripted "stt" and "chat" replies.
import type { LocalServer } from '../../data/testing/localServer';
import { newDevice, openPage, type TestPage } from '../../data/testing/page';
import { signIn } from '../../data/testing/syncHelpers';

// One server-sent event line of a streamed chat answer.
export function chatPiece(text: string): string {
  return `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n`;
}

export interface ScriptedPiece {
  data?: string;
  delayMs?: number;
  destroy?: boolean;
}

// A streamed chat reply of the given texts, each piece after `delayMs`.
export function chatReply(texts: readonly string[], delayMs = 0, { end = true }: { end?: boolean } = {}) {
  const pieces: ScriptedPiece[] = texts.map((t) => ({ data: chatPiece(t), delayMs }));
  if (end) pieces.push({ data: 'data: [DONE]\n\n' });
  return { status: 200, headers: { 'Content-Type': 'text/event-stream' }, pieces };
}

export function sttReply(transcript: string, delayMs = 0) {
  return { status: 200, body: { transcript }, delayMs };
}

export async function script(server: LocalServer, fn: string, replies: unknown[]): Promise<void> {
  await server.control('PUT', `/functions/${fn}`, { replies });
}

export async function requestsTo(server: LocalServer, path: string): Promise<Array<{ body?: string; headers?: Record<string, string> }>> {
  const r = await server.control<{ requests: Array<{ body?: string; headers?: Record<string, string> }> }>('GET', `/requests?path=${encodeURIComponent(path)}`);
  return r.requests;
}

// The chat requests the server received, their messages parsed.
export async function chatRequests(server: LocalServer): Promise<Array<{ messages: Array<{ role: string; content: unknown }>; max_tokens?: number }>> {
  return (await requestsTo(server, '/functions/v1/chat')).map((r) => JSON.parse(r.body ?? '{}'));
}

export interface CopilotPage extends TestPage {
  email: string;
}

let serial = 0;

// A fresh page of the overlay ("main") with audio commands that succeed, signed in as a new user.
export async function openCopilotPage(server: LocalServer, { signedIn = true }: { signedIn?: boolean } = {}): Promise<CopilotPage> {
  const page = await openPage({ device: newDevice(`copilot-${++serial}`), label: 'main', backend: server.config });
  page.api
    .handle('check_system_audio_access', () => true)
    .handle('start_system_audio_capture', () => null)
    .handle('stop_system_audio_capture', () => null)
    .handle('update_vad_config', () => null)
    .handle('start_mic_capture', () => null)
    .handle('stop_mic_capture', () => null);
  const email = `copilot${serial}-${Date.now()}@example.com`;
  if (signedIn) await signIn(page, server, email);
  return Object.assign(page, { email });
}

// Polls `probe` until it gives something truthy.
export async function until<T>(probe: () => T | Promise<T>, what: string, timeoutMs = 8000): Promise<NonNullable<T>> {
  const deadline = Date.now() + timeoutMs;
  let last: T | undefined;
  for (;;) {
    last = await probe();
    if (last) return last as NonNullable<T>;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export const SOME_WAV_BASE64 = 'UklGRiQAAABXQVZFZm10IBAAAAABAAEAgD4AAAB9AAACABAAZGF0YQAAAAA=';
