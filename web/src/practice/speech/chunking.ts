// Cutting text into short speakable chunks: at sentence ends while an answer still streams, and
// a short first chunk so that the first request to the voice service is quick.

export const LEAD_CHUNK_LIMIT = 70;
// The lead chunk is never cut shorter than this; with no blank this far in it is cut hard.
const LEAD_MIN_CUT = 24;
// An unpunctuated tail this long is spoken in part before its sentence ends.
const LONG_REST = 180;
const REST_CUT_BEFORE = 140;
const REST_CUT_AFTER = 40;

// A sentence end (".", "!", "?", "…", then any closing quotes, apostrophes, parentheses or
// brackets) with white space or the end of the text after it; or an empty line.
const BOUNDARY = /[.!?…]["'”’»)\]}]*(?=\s|$)|(?:\r?\n){2,}/g;

export interface SpeakableChunks {
  chunks: string[];
  rest: string;
}

// The index of the last white space in `text` strictly before `end`, or -1.
function lastBlankBefore(text: string, end: number): number {
  for (let i = Math.min(end, text.length) - 1; i >= 0; i--) {
    if (/\s/.test(text[i]!)) return i;
  }
  return -1;
}

// The complete pieces of `text` and what is left after the last boundary. With `flush` the
// leftover is a chunk too; without it, a long leftover gives up its head at a blank.
export function pullSpeakableChunks(text: string, { flush = false }: { flush?: boolean } = {}): SpeakableChunks {
  const chunks: string[] = [];
  let from = 0;
  for (const match of text.matchAll(BOUNDARY)) {
    const end = match.index + match[0].length;
    const piece = text.slice(from, end).trim();
    if (piece) chunks.push(piece);
    from = end;
  }
  let rest = text.slice(from);
  if (flush) {
    const last = rest.trim();
    if (last) chunks.push(last);
    return { chunks, rest: '' };
  }
  if (rest.length > LONG_REST) {
    const cut = lastBlankBefore(rest, REST_CUT_BEFORE);
    if (cut > REST_CUT_AFTER) {
      const head = rest.slice(0, cut).trim();
      if (head) chunks.push(head);
      rest = rest.slice(cut);
    }
  }
  return { chunks, rest };
}

// The chunks with the first one cut in two when it is longer than `limit`: at the last blank at
// or before `limit`, or at `limit` itself when that blank comes too early.
export function splitLeadChunk(chunks: readonly string[], limit = LEAD_CHUNK_LIMIT): string[] {
  const [first, ...others] = chunks;
  if (first === undefined || first.length <= limit) return [...chunks];
  let cut = lastBlankBefore(first, limit + 1);
  if (cut < LEAD_MIN_CUT) cut = limit;
  const head = first.slice(0, cut).trim();
  const tail = first.slice(cut).trim();
  if (!head || !tail) return [...chunks];
  return [head, tail, ...others];
}

// Chunks of a whole, known text (a replay, an answer read aloud): every piece, the lead split.
export function speakableChunksOf(text: string): string[] {
  return splitLeadChunk(pullSpeakableChunks(text, { flush: true }).chunks);
}
