// Grading a whole interview: the transcript (with the checks the workbenches gave), the reference
// block for spoken interviews, one collected reply read leniently.
import { retrieveContext } from '../../documents';
import { gradeWithAI, replyRecord, type GradingDeps } from '../coaching/grade';
import { interviewKind, type InterviewTemplate } from '../templates/templates';
import { fallbackAssessment, normalizeAssessment } from './assessmentFormat';
import { buildAssessmentPrompt } from './assessmentPrompt';
import { turnVerdict, type InterviewAssessment, type PracticeTurn } from '../results/types';

export const TRANSCRIPT_HEADER =
  'Here is the full practice interview transcript. When a prior Check/Grade is present for a question, keep that score and feedback aligned in your per-question entry (you may refine coaching, but do not ignore the Check). Produce the JSON assessment.';

const MAX_REFERENCE_QUERY = 6000;

export function transcriptMessage(turns: readonly PracticeTurn[]): string {
  const entries = turns.map((turn, i) => {
    const n = i + 1;
    const lines = [`Q${n}: ${turn.question.trim()}`, `A${n}: ${turn.answer.trim()}`];
    const verdict = turnVerdict(turn);
    if (verdict) {
      const passed = verdict.passed ?? verdict.score >= 4;
      lines.push(`(Prior Check/Grade: ${verdict.score}/5 · ${passed ? 'pass' : 'fail'} · ${(verdict.feedback ?? '').trim()})`);
    }
    return lines.join('\n');
  });
  return `${TRANSCRIPT_HEADER}\n\n${entries.join('\n  ')}`;
}

// The library category a spoken interview is grounded in.
export function referenceCategory(templateCategory: string): string {
  if (templateCategory === 'product') return 'product';
  if (templateCategory === 'finance') return 'finance';
  return 'behavioral';
}

export interface AssessmentRequest {
  template: InterviewTemplate;
  turns: readonly PracticeTurn[];
  signal?: AbortSignal;
}

// The interviewer's grade reads the user's profile and documents too (the document memory's retriever).
export async function generateAssessment({ template, turns, signal }: AssessmentRequest, deps?: GradingDeps): Promise<InterviewAssessment> {
  const spoken = interviewKind(template) === 'spoken';
  const reply = await gradeWithAI(
    {
      systemPrompt: buildAssessmentPrompt(template),
      message: transcriptMessage(turns),
      reference: spoken
        ? {
            category: referenceCategory(template.category),
            query: turns
              .map((t) => t.question)
              .join('\n')
              .slice(0, MAX_REFERENCE_QUERY),
            roleLevel: template.roleLevel,
          }
        : undefined,
      signal,
      retrieve: retrieveContext,
    },
    deps,
  );
  const parsed = replyRecord(reply);
  return parsed ? normalizeAssessment(parsed, turns) : fallbackAssessment(reply, turns);
}
