// A scorecard as markdown, for the clipboard.
import type { ActionItem, Evidence, InterviewScorecard, KeyPoint, MeetingScorecard, Scorecard, Severity } from './types';

const MARKS: Record<Severity, string> = { red: '[risk]', yellow: '[watch]', green: '[strong]' };

function evidenceLine(e: Evidence, indent: string): string {
  const speaker = e.speaker ? `${e.speaker}: ` : '';
  const note = e.note ? ` · ${e.note}` : '';
  return `${indent}- ${MARKS[e.severity]} ${speaker}"${e.quote}"${note}`;
}

function evidenceLines(list: readonly Evidence[], indent: string): string[] {
  return list.map((e) => evidenceLine(e, indent));
}

function pointLines(points: readonly KeyPoint[]): string[] {
  return points.flatMap((p) => [`- ${p.text}`, ...evidenceLines(p.evidence, '  ')]);
}

function actionLines(items: readonly ActionItem[]): string[] {
  return items.flatMap((a) => [`- ${a.text}${a.owner ? ` · **${a.owner}**` : ''}`, ...evidenceLines(a.evidence, '  ')]);
}

// A section: a blank line, its heading and its lines; nothing when it has no lines.
function section(out: string[], heading: string, lines: readonly string[]): void {
  if (lines.length === 0) return;
  out.push('', heading, ...lines);
}

function interview(s: InterviewScorecard): string[] {
  const out = [`## ${s.headline}`, '', `**Overall score:** ${s.overallScore}/5`];
  if (s.verdict) out.push('', `**Bottom line:** ${s.verdict}`);
  if (s.summary) out.push('', s.summary);
  section(
    out,
    '### Scores',
    s.dimensions.map((d) => `- **${d.label}** · ${d.score}/5${d.comment ? `: ${d.comment}` : ''}`),
  );
  section(out, '### Key points', pointLines(s.keyPoints));
  section(
    out,
    '### Strengths',
    s.strengths.map((t) => `- ${t}`),
  );
  section(
    out,
    '### Areas to improve',
    s.improvements.map((t) => `- ${t}`),
  );
  section(
    out,
    '### Recommendations',
    s.recommendations.map((t) => `- ${t}`),
  );
  section(out, '### Flagged moments', evidenceLines(s.moments, ''));
  section(
    out,
    '### Question by question',
    s.questions.flatMap((q, i) => {
      const lines = ['', `#### Q${i + 1} · ${q.score}/5`, `**Question:** ${q.question}`];
      if (q.answerSummary) lines.push(`**Your answer:** ${q.answerSummary}`);
      lines.push(`**Answered what was asked:** ${q.answeredWhatWasAsked} · **Made sense:** ${q.madeSense}`);
      if (q.strengths.length > 0) lines.push(`**What worked:** ${q.strengths.join('; ')}`);
      if (q.improvements.length > 0) lines.push(`**Improve:** ${q.improvements.join('; ')}`);
      if (q.evidence.length > 0) lines.push('', '**From the transcript:**', ...evidenceLines(q.evidence, ''));
      if (q.strongerAnswer) lines.push('', '**A stronger answer:**', '', q.strongerAnswer);
      return lines;
    }),
  );
  return out;
}

function meeting(s: MeetingScorecard): string[] {
  const out = [`## ${s.headline}`];
  if (s.summary) out.push('', s.summary);
  if (s.topics.length > 0) out.push('', `**Topics:** ${s.topics.join(' · ')}`);
  section(out, '### Key points', pointLines(s.keyPoints));
  section(out, '### Decisions', pointLines(s.decisions));
  section(out, '### Action items', actionLines(s.actionItems));
  section(out, '### Open questions', pointLines(s.openQuestions));
  section(out, '### Needs attention', evidenceLines(s.moments, ''));
  return out;
}

export function scorecardToMarkdown(scorecard: Scorecard): string {
  return (scorecard.kind === 'interview' ? interview(scorecard) : meeting(scorecard)).join('\n');
}
