// Numbered sources of an answer, and the markers in its text that point at them.

export interface Citation {
  n: number;
  type: 'profile' | 'file' | 'web' | 'transcript';
  title: string;
  url?: string;
  snippet?: string;
}

const CITE = /#(?:user-content-)?cite-(\d+)(?!\d)/;

// Every "[N]" (one to three digits, not opening a link, not already a marker's text) whose N is a
// citation's number becomes the link "[[N]](#cite-N)"; other bracketed numbers stay.
export function linkifyCitations(text: string, citations: readonly Citation[] | null | undefined): string {
  if (!citations || citations.length === 0) return text;
  const numbers = new Set(citations.filter((c) => c.n > 0).map((c) => c.n));
  return text.replace(/(?<!\[)\[(\d{1,3})\](?![(\]])/g, (m, digits: string) => {
    const n = Number(digits);
    return numbers.has(n) ? `[[${n}]](#cite-${n})` : m;
  });
}

// The citation a link points at, if any.
export function citationFor(href: string | undefined, citations: readonly Citation[] | null | undefined): Citation | null {
  if (!href || !citations) return null;
  const m = CITE.exec(href);
  if (!m) return null;
  const n = Number(m[1]);
  return citations.find((c) => c.n === n) ?? null;
}
