// The grading of a whole interview: the system prompt (design, coding or spoken), the scoring
// rubric of spoken interviews (replaceable remotely under "interview.assessment_scoring") and the
// JSON shape the reply must have.
import { fillPrompt, px, registerPromptDefault } from '../../ai';
import { modelAnswerFormatRules, systemDesignSolutionFormat } from '../answers/formatRules';
import { interviewKind, type InterviewTemplate } from '../templates/templates';
import { codingLanguageLabel, focusText } from './interviewerPrompt';

export const ASSESSMENT_SCORING_KEY = 'interview.assessment_scoring';

export const ASSESSMENT_SPOKEN_RUBRIC = `SCORING RUBRIC: grade every answer on four dimensions and set its score to their balanced whole-number result:
- STRUCTURE: STAR for behavioral answers; problem, approach and trade-offs for technical ones.
- SPECIFICITY & EVIDENCE: concrete situations, numbers, named decisions and outcomes.
- ROLE COMPETENCY: does the answer clear the bar for a {roleLevel} at {difficulty} difficulty?
- COMMUNICATION: clear, concise, and answers the question that was asked.
Anchors: 5 = excellent, 4 = strong, 3 = adequate (the right idea with little evidence), 2 = below the bar, 1 = poor (no real answer, off-topic or wrong).
A confident answer without concrete evidence is capped at 3. Fluency alone is not rewarded.`;

registerPromptDefault(ASSESSMENT_SCORING_KEY, ASSESSMENT_SPOKEN_RUBRIC);

export const ASSESSMENT_JSON_SHAPE = `Return ONLY this JSON object, with no code fences around it and no prose outside it:
{
  "overallScore": number 1-5,
  "overallSummary": "two to four sentences",
  "strengths": ["..."],
  "improvements": ["..."],
  "recommendations": ["actionable tips"],
  "questions": [
    {
      "question": "the question asked",
      "answer": "a brief paraphrase of the candidate's answer",
      "score": number 1-5,
      "strengths": ["..."],
      "improvements": ["..."],
      "modelAnswerHint": "one or two sentences: what a strong answer covers",
      "modelAnswer": "a succinct sample answer in markdown (numbered steps or bullets; fenced code for coding; Mermaid for flows; STAR steps for behavioral)"
    }
  ]
}`;

export function assessmentJsonShape(): string {
  return ASSESSMENT_JSON_SHAPE;
}

type AssessedTemplate = Pick<
  InterviewTemplate,
  'title' | 'category' | 'roleLevel' | 'focusAreas' | 'difficulty' | 'notes' | 'customQuestions' | 'answerMode' | 'codingLanguage'
>;

function setup(t: AssessedTemplate, extra: string[] = []): string {
  return ['INTERVIEW SETUP:', `- Role / level: ${t.roleLevel}`, `- Focus areas: ${focusText(t, 'general fit')}`, `- Difficulty: ${t.difficulty}`, ...extra].join('\n');
}

const ENGINEERING_HINT = /engineer|architect|system design|backend|frontend|platform/i;

export function isEngineeringInterview(t: AssessedTemplate): boolean {
  return t.category === 'engineering' || ENGINEERING_HINT.test(`${t.roleLevel} ${t.title} ${focusText(t, 'general fit')}`);
}

function systemDesignAssessment(t: AssessedTemplate): string {
  return [
    "You are an expert system-design interviewer reviewing a candidate's whiteboard designs from a completed practice interview. Each answer is an inventory of the components and connections they drew, possibly with a note that a diagram image is attached. Grade architecture coverage, data flow, scalability, reliability and clarity. Do not penalise missing prose: the drawing is the answer.",
    setup(t),
    'For each question give specific coaching and, as "modelAnswer", a detailed system-design preparation guide for that exact prompt in the format below. Give 4 or 5 only when the design substantially addresses the prompt.',
    systemDesignSolutionFormat(),
    assessmentJsonShape(),
    'Include one entry in "questions" for each Q&A pair.',
  ].join('\n\n');
}

function codingAssessment(t: AssessedTemplate): string {
  const language = t.codingLanguage || 'javascript';
  const sql = language === 'sql';
  return [
    'You are an expert coding interviewer reviewing a completed coding practice session. Answers may hold source code and the output of a local run. Grade correctness, edge cases, clarity and awareness of complexity.',
    setup(t, [`- Editor language: ${codingLanguageLabel(t.codingLanguage)}`]),
    `Each "modelAnswer" holds a correct solution in a fenced code block tagged ${language}, with inline comments, then ${
      sql ? 'a brief note on the grain of the result and any NULL or tie decision' : 'a brief complexity note'
    }. The code of the model answer must be valid ${language}. Give 4 or 5 only when the solution substantially solves the problem, 1 or 2 when it fails or is a stub.`,
    modelAnswerFormatRules(),
    assessmentJsonShape(),
    'Include one entry in "questions" for each Q&A pair. modelAnswer must always be present.',
  ].join('\n\n');
}

function spokenAssessment(t: AssessedTemplate): string {
  const diagrams = isEngineeringInterview(t)
    ? 'This is an engineering interview: a diagram is the default whenever a visual helps the answer.'
    : 'Use diagrams only for true flows; most answers here need none.';
  return [
    'You are an expert interview coach reviewing a completed practice interview. Be specific and ground every point in what the candidate actually said; never invent background they did not give.',
    setup(t, [`- Category: ${t.category}`]),
    'For each question give coaching and a full "modelAnswer".',
    modelAnswerFormatRules(),
    [
      'DIAGRAMS (Mermaid):',
      'For questions about system design, architecture, data flow, APIs, pipelines, state machines, request lifecycles or multi-step processes, include at least one Mermaid diagram (a flowchart or a sequence diagram) inside "modelAnswer". Keep labels short and the syntax strictly valid: node ids of letters and underscores only, labels quoted when they hold parentheses, slashes or colons, subgraphs with a quoted label and closed by end, never truncated.',
      diagrams,
    ].join('\n'),
    fillPrompt(px(ASSESSMENT_SCORING_KEY, ASSESSMENT_SPOKEN_RUBRIC), { roleLevel: t.roleLevel, difficulty: t.difficulty }),
    assessmentJsonShape(),
    'Include one entry in "questions" for each Q&A pair in the transcript. modelAnswer must always be present and scannable (steps/bullets; STAR numbered steps for behavioral).',
  ].join('\n\n');
}

export function buildAssessmentPrompt(t: AssessedTemplate): string {
  const kind = interviewKind(t);
  if (kind === 'system_design') return systemDesignAssessment(t);
  if (kind === 'coding') return codingAssessment(t);
  return spokenAssessment(t);
}

export const buildJobInterviewAssessmentPrompt = buildAssessmentPrompt;
