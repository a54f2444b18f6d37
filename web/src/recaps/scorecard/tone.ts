// Words and colours the views give scores, severities and answers.
import type { Evidence, Severity, YesPartlyNo } from './types';

export type Tone = 'green' | 'amber' | 'red';

export function scoreTone(score: number): { word: string; tone: Tone } {
  if (score >= 4) return { word: score >= 4.5 ? 'Strong' : 'Good', tone: 'green' };
  if (score >= 3) return { word: 'Mixed', tone: 'amber' };
  return { word: 'Needs work', tone: 'red' };
}

export const SEVERITY_LABELS: Record<Severity, string> = { red: 'Needs attention', yellow: 'Worth a look', green: 'Strong moment' };

export const YES_PARTLY_NO: Record<YesPartlyNo, string> = { yes: 'Yes', partly: 'Partly', no: 'No' };

const RANK: Record<Severity, number> = { red: 3, yellow: 2, green: 1 };

// The worst severity of a list of evidence (red over yellow over green), or none.
export function worstSeverity(evidence: readonly Evidence[]): Severity | null {
  let worst: Severity | null = null;
  for (const e of evidence) if (worst === null || RANK[e.severity] > RANK[worst]) worst = e.severity;
  return worst;
}

export const CUT_AROUND_QUOTE = 160;

// The matched line cut to CUT_AROUND_QUOTE characters on either side of the quote: the part
// before, the quote and the part after, with "… " and " …" where cut.
export function cutAroundSpan(text: string, span: { start: number; end: number }): { before: string; quote: string; after: string } {
  const from = Math.max(0, span.start - CUT_AROUND_QUOTE);
  const to = Math.min(text.length, span.end + CUT_AROUND_QUOTE);
  return {
    before: (from > 0 ? '… ' : '') + text.slice(from, span.start),
    quote: text.slice(span.start, span.end),
    after: text.slice(span.end, to) + (to < text.length ? ' …' : ''),
  };
}
