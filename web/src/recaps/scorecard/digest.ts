// Long conversations are read in sections: the lines cut into chunks that each fit one request,
// every chunk after the first starting with the last lines of the one before, so that an answer
// split at a boundary is still read whole.
import { renderLine, type TranscriptLine } from './transcript';
import { DIGEST_CHUNK_CHARS } from './types';

const OVERLAP_LINES = 2;

function lineSize(line: TranscriptLine): number {
  return renderLine(line).length + 1;
}

// Chunks of at most `limit` characters (a line longer than that is a chunk of its own). The
// overlap carried into a new chunk is only as much of the last two lines as fits with the line
// that opens it, the older line dropped first; so every chunk holds at least one new line and
// the cutting ends.
export function chunkTranscriptLines(lines: readonly TranscriptLine[], limit = DIGEST_CHUNK_CHARS): TranscriptLine[][] {
  const chunks: TranscriptLine[][] = [];
  let current: TranscriptLine[] = [];
  let size = 0;
  for (const line of lines) {
    const s = lineSize(line);
    if (current.length > 0 && size + s > limit) {
      chunks.push(current);
      const carried = current.slice(-OVERLAP_LINES);
      let carriedSize = carried.reduce((n, l) => n + lineSize(l), 0);
      while (carried.length > 0 && carriedSize + s > limit) carriedSize -= lineSize(carried.shift()!);
      current = carried;
      size = carriedSize;
    }
    current.push(line);
    size += s;
  }
  if (current.length > 0) chunks.push(current);
  return chunks;
}

export function digestSectionMessage(chunk: readonly TranscriptLine[], i: number, n: number): string {
  return [
    `This is section ${i + 1} of ${n} of the transcript.`,
    '--- Section (line numbers are for your reference only; do not include them in quotes) ---',
    chunk.map(renderLine).join('\n'),
    '--- End section ---',
  ].join('\n\n');
}

// The digested source: the kept notes, numbered over the kept ones.
export function digestedSource(notes: readonly string[]): string {
  return notes.map((note, k) => `--- Section ${k + 1} notes ---\n${note}`).join('\n\n');
}

// How many sections must give notes for the review to go on: half, rounded up.
export function enoughNotes(kept: number, sections: number): boolean {
  return kept >= Math.ceil(sections / 2);
}
