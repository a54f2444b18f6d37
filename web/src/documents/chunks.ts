// Cutting a document into the overlapping pieces that are embedded and searched, and putting
// such pieces back together for reading.

export const CHUNK_SIZE = 1200;
export const CHUNK_OVERLAP = 150;
export const MAX_CHUNKS = 200;

export function chunkText(text: string): string[] {
  const source = (text ?? '').replace(/\r\n/g, '\n').trim();
  const chunks: string[] = [];
  if (source === '') return chunks;
  let start = 0;
  while (chunks.length < MAX_CHUNKS) {
    const end = Math.min(start + CHUNK_SIZE, source.length);
    chunks.push(source.slice(start, end));
    if (end === source.length) break;
    start = end - CHUNK_OVERLAP;
  }
  return chunks;
}

// The text of chunks in their order. A chunk that starts with the previous one's overlap is the
// next stretch of the same text: its repeated start is dropped and it follows on directly.
// Unrelated chunks are separated by a blank line.
export function joinChunks(chunks: readonly string[]): string {
  let out = '';
  let previous: string | null = null;
  for (const chunk of chunks) {
    if (previous === null) out = chunk;
    else if (previous.length >= CHUNK_OVERLAP && chunk.length > CHUNK_OVERLAP && chunk.startsWith(previous.slice(-CHUNK_OVERLAP))) {
      out += chunk.slice(CHUNK_OVERLAP);
    } else out += `\n\n${chunk}`;
    previous = chunk;
  }
  return out;
}
