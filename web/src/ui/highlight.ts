// Splitting a text around the words of a search query, for marking matches.

// The query's words: lower-cased, split at white space, at least two characters, no repeats.
export function queryWords(query: string): string[] {
  const seen = new Set<string>();
  for (const w of query.toLowerCase().split(/\s+/)) {
    const word = w.trim();
    if (word.length >= 2) seen.add(word);
  }
  return [...seen];
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

export interface Segment {
  text: string;
  match: boolean;
}

// The text cut into pieces, each a match of one of the words (literally, ignoring case) or not.
// Longer words are tried first so that "cat" inside "category" does not split "category".
export function highlightSegments(text: string, query: string): Segment[] {
  const words = queryWords(query);
  if (!text || words.length === 0) return [{ text, match: false }];
  const pattern = new RegExp(
    `(${words
      .sort((a, b) => b.length - a.length)
      .map(escapeRegExp)
      .join('|')})`,
    'gi',
  );
  const out: Segment[] = [];
  let last = 0;
  for (const m of text.matchAll(pattern)) {
    const at = m.index ?? 0;
    if (at > last) out.push({ text: text.slice(last, at), match: false });
    out.push({ text: m[0], match: true });
    last = at + m[0].length;
  }
  if (last < text.length) out.push({ text: text.slice(last), match: false });
  return out;
}
