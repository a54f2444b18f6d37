// Speech-to-text through the hosted "stt" function, with a time-out per attempt and a short
// back-off between attempts. Authorisation and rate-limit failures are final.
import { errorText } from '../bridge';
import { STT_ATTEMPT_TIMEOUTS_MS, STT_RETRY_BACKOFF_MS } from './config';
import { managedFetch } from './managedFetch';

export const TRANSCRIPTION_CANCELLED = 'Transcription cancelled';
export const TRANSCRIPTION_TIMED_OUT = 'Speech transcription timed out; the speech service is slow right now';
const SLOW_MS = 3000;

export interface TranscriptEntity {
  label: string;
  value: string;
}

export interface RichTranscript {
  transcript: string;
  speaker?: string;
  entities?: TranscriptEntity[];
}

function seconds(ms: number): string {
  return ms < 1000 ? `${ms}ms` : `${Math.round(ms / 1000)}s`;
}

// Errors worth no second attempt: the session is gone or the service asks us to slow down.
function isFinal(message: string): boolean {
  return /\b(401|429)\b/.test(message) || /session expired/i.test(message);
}

function readTranscript(reply: unknown): RichTranscript {
  const r = (reply && typeof reply === 'object' ? reply : {}) as Record<string, unknown>;
  const result: RichTranscript = { transcript: typeof r.transcript === 'string' ? r.transcript.trim() : '' };
  if (typeof r.speaker === 'string' && r.speaker.length > 0) result.speaker = r.speaker;
  if (Array.isArray(r.entities)) result.entities = r.entities as TranscriptEntity[];
  return result;
}

// Resolves after `ms`, or at once when `signal` aborts.
function pause(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal?.addEventListener('abort', done);
  });
}

export async function backendTranscribeRich(blob: Blob, signal?: AbortSignal, timeouts: readonly number[] = STT_ATTEMPT_TIMEOUTS_MS): Promise<RichTranscript> {
  if (signal?.aborted) throw new Error(TRANSCRIPTION_CANCELLED);
  const bytes = await blob.arrayBuffer();
  const contentType = blob.type || 'audio/wav';
  const attempts = timeouts.length;
  let lastError: Error | null = null;
  let lastTimedOut = false;

  for (let n = 1; n <= attempts && !signal?.aborted; n++) {
    const limit = timeouts[n - 1] ?? 0;
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, limit);
    const onAbort = () => controller.abort();
    signal?.addEventListener('abort', onAbort);
    const started = Date.now();
    try {
      const response = await managedFetch('stt', bytes, { contentType, signal: controller.signal });
      if (!response.ok) throw new Error(`Backend stt error ${response.status}: ${await response.text().catch(() => '')}`);
      const result = readTranscript(await response.json());
      const took = Date.now() - started;
      if (took > SLOW_MS) console.warn(`[stt] slow transcription: ${took}ms (attempt ${n})`);
      return result;
    } catch (reason) {
      if (signal?.aborted) throw new Error(TRANSCRIPTION_CANCELLED);
      lastTimedOut = timedOut;
      lastError = timedOut ? new Error(`stt attempt exceeded ${seconds(limit)}`) : new Error(errorText(reason));
      if (isFinal(lastError.message)) throw lastError;
      console.warn(`[stt] attempt ${n}/${attempts} failed after ${Date.now() - started}ms: ${lastError.message}`);
    } finally {
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
    }
    if (n < attempts) await pause(STT_RETRY_BACKOFF_MS[n - 1] ?? STT_RETRY_BACKOFF_MS.at(-1) ?? 0, signal);
  }

  if (signal?.aborted) throw new Error(TRANSCRIPTION_CANCELLED);
  if (lastTimedOut) throw new Error(TRANSCRIPTION_TIMED_OUT);
  throw lastError ?? new Error(TRANSCRIPTION_TIMED_OUT);
}

export async function backendTranscribe(blob: Blob): Promise<string> {
  return (await backendTranscribeRich(blob)).transcript;
}
