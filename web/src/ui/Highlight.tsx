import { highlightSegments } from './highlight';

// A text with the words of `query` marked.
export function Highlight({ text, query }: { text: string; query: string }) {
  return <>{highlightSegments(text, query).map((s, i) => (s.match ? <mark key={i}>{s.text}</mark> : s.text))}</>;
}
