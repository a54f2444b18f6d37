// Grading a drawing: the picture and its text inventory go to a vision-capable model as one
// collected reply, grounded in the system-design reference block; the reply becomes a verdict
// with hints, a diagram per hint and a full solution guide.
import { systemDesignSolutionFormat } from '../answers/formatRules';
import { gradeWithAI, withReference, type GradingDeps } from '../coaching/grade';
import type { DesignSubmission } from './designAnswer';
import { normalizeVerdict, type DesignVerdict } from './verdict';

export const DESIGN_REPLY_TOKENS = 8192;
const MAX_FIELD_CHARS = 6000;

export function designGradingSystemPrompt(solutionFormat: string): string {
  return [
    "You are a strict but fair system-design interviewer grading a candidate's practice whiteboard diagram. Notes, comments and labels written on the canvas are part of the answer.",
    'PASS (score 4 to 5): the diagram covers the main components, the data flow and the trade-offs appropriate to the prompt; polish may be missing. FAIL (score 1 to 3): an empty or near-empty canvas, irrelevant shapes, or the core of the design is missing. Give 5 only when the diagram and notes cover the core architecture, the main data flows, the key trade-offs and at least one realistic scale or failure consideration.',
    '"feedback": two to four sentences that refer to what is and is not in their diagram, with concrete additions to make. "strengths": short checkmark-ready phrases. "improvements": explain each gap that cost points (even a 5 may get one stretch improvement).',
    '"hints": two to four progressive hints that lead toward a strong design without revealing the whole architecture. "hintDiagrams": at the same index as each hint, a tiny valid Mermaid flowchart that illustrates it: start with "flowchart LR" or "flowchart TD", simple node ids (letters, digits, underscores), labels in double quotes when they hold parentheses, slashes or colons, no styling or classDef, no backticks, preferably no subgraphs; use "" when a diagram would not help.',
    `"modelAnswer": a full, detailed solution guide for this problem in the format below.\n\n${solutionFormat}`,
    'Reply with ONLY a JSON object, no fences and no prose around it: {"passed": true|false, "score": 1-5, "feedback": "...", "strengths": ["..."], "improvements": ["..."], "hints": ["..."], "hintDiagrams": ["flowchart LR\\n  A --> B", ""], "modelAnswer": "markdown with line breaks escaped as \\n"}.',
  ].join('\n\n');
}

const quoted = (text: string) => `"""\n${text}\n"""`;

export function designGradingMessage(question: string, submission: DesignSubmission, reference: string): string {
  const summary = submission.elementSummary.trim().slice(0, MAX_FIELD_CHARS) || '(empty)';
  const notes = submission.notesAndComments.trim().slice(0, MAX_FIELD_CHARS) || '(none)';
  const lines = [
    'PROBLEM:',
    quoted(question.trim().slice(0, MAX_FIELD_CHARS)),
    '',
    'DIAGRAM SHAPE INVENTORY:',
    quoted(summary),
    '',
    'NOTES / COMMENTS / LABELS WRITTEN ON THE CANVAS:',
    quoted(notes),
    '',
    submission.imageBase64
      ? "A PNG of the candidate's whiteboard is attached. Use it as the primary evidence, including any handwritten or typed notes visible in the image."
      : 'No image was attached. Grade from the shape inventory and notes only.',
    '',
    'Grade the diagram + notes together as the full answer, then write the DETAILED modelAnswer guide.',
  ];
  return withReference(reference, lines.join('\n'));
}

export interface DesignGradingRequest {
  question: string;
  submission: DesignSubmission;
  roleLevel?: string;
  signal?: AbortSignal;
}

// What grading reaches outside itself; tests hand in their own.
export interface DesignGradingDeps extends GradingDeps {
  solutionFormat?: () => string;
}

export async function evaluateDesignSubmission(request: DesignGradingRequest, deps: DesignGradingDeps = {}): Promise<DesignVerdict> {
  const { solutionFormat = systemDesignSolutionFormat, ...grading } = deps;
  const reply = await gradeWithAI(
    {
      systemPrompt: designGradingSystemPrompt(solutionFormat()),
      message: designGradingMessage(request.question, request.submission, ''),
      reference: { category: 'system_design', query: request.question, roleLevel: request.roleLevel },
      imagesBase64: request.submission.imageBase64 ? [request.submission.imageBase64] : undefined,
      signal: request.signal,
      maxTokens: DESIGN_REPLY_TOKENS,
    },
    grading,
  );
  return normalizeVerdict(reply);
}
