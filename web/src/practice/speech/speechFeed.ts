// A queue of speakable chunks fed by a text that is still growing (a streamed question): each
// new piece of text is cut at sentence ends, the first chunk is cut again for a fast start, and
// the rest is spoken when the text is complete. `speakSequence` reads it as it fills.
import { pullSpeakableChunks, splitLeadChunk } from './chunking';

export interface SpeechFeed extends AsyncIterable<string> {
  // New text, appended to what came before.
  push(delta: string): void;
  // The text is complete: what is left is spoken too (unless `flush` is false).
  finish(options?: { flush?: boolean }): void;
}

export function createSpeechFeed(): SpeechFeed {
  const ready: string[] = [];
  let pending = '';
  let leadDone = false;
  let closed = false;
  let wake: (() => void) | null = null;

  const enqueue = (chunks: string[]) => {
    if (chunks.length === 0) return;
    if (!leadDone) {
      leadDone = true;
      chunks = splitLeadChunk(chunks);
    }
    ready.push(...chunks);
    const w = wake;
    wake = null;
    w?.();
  };

  return {
    push(delta) {
      if (closed || !delta) return;
      const { chunks, rest } = pullSpeakableChunks(pending + delta);
      pending = rest;
      enqueue(chunks);
    },
    finish({ flush = true } = {}) {
      if (closed) return;
      if (flush) enqueue(pullSpeakableChunks(pending, { flush: true }).chunks);
      pending = '';
      closed = true;
      const w = wake;
      wake = null;
      w?.();
    },
    async *[Symbol.asyncIterator]() {
      for (;;) {
        const chunk = ready.shift();
        if (chunk !== undefined) {
          yield chunk;
          continue;
        }
        if (closed) return;
        await new Promise<void>((resolve) => (wake = resolve));
      }
    },
  };
}
