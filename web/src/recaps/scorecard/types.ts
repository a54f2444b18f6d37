// The review of one stored conversation: for an interview, scores and feedback question by
// question; for anything else, a summary with its points. Field names are also the JSON keys
// the model is asked for.

export type Severity = 'red' | 'yellow' | 'green';
export type YesPartlyNo = 'yes' | 'partly' | 'no';
export type ScorecardKind = 'interview' | 'meeting';

export interface Evidence {
  quote: string;
  speaker?: string;
  severity: Severity;
  note: string;
}

export interface KeyPoint {
  text: string;
  evidence: Evidence[];
}

export interface ActionItem {
  text: string;
  owner?: string;
  evidence: Evidence[];
}

export interface Dimension {
  label: string;
  score: number;
  comment: string;
}

export interface QuestionReview {
  question: string;
  answerSummary: string;
  answeredWhatWasAsked: YesPartlyNo;
  madeSense: YesPartlyNo;
  score: number;
  strengths: string[];
  improvements: string[];
  strongerAnswer: string;
  evidence: Evidence[];
}

export interface InterviewScorecard {
  kind: 'interview';
  headline: string;
  verdict: string;
  summary: string;
  overallScore: number;
  dimensions: Dimension[];
  keyPoints: KeyPoint[];
  questions: QuestionReview[];
  strengths: string[];
  improvements: string[];
  recommendations: string[];
  moments: Evidence[];
}

export interface MeetingScorecard {
  kind: 'meeting';
  headline: string;
  summary: string;
  keyPoints: KeyPoint[];
  decisions: KeyPoint[];
  actionItems: ActionItem[];
  openQuestions: KeyPoint[];
  topics: string[];
  moments: Evidence[];
}

export type Scorecard = InterviewScorecard | MeetingScorecard;

export interface StoredScorecard {
  conversationId: string;
  scorecard: Scorecard;
  generatedAt: number;
  fingerprint: string;
}

export const SINGLE_CALL_MAX_CHARS = 120_000;
export const DIGEST_CHUNK_CHARS = 40_000;
export const MIN_WORDS_TO_GRADE = 60;
export const GRADE_MAX_TOKENS = 6000;
export const DIGEST_MAX_TOKENS = 4000;
export const CLASSIFY_MAX_TOKENS = 300;
export const FUZZY_THRESHOLD = 0.65;
export const ASSESSMENT_LABEL = 'interview assessment';
export const MAX_RECORDS = 50;

// A failure whose message is shown to the user as it is.
export class ScorecardError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ScorecardError';
  }
}
