// The records of interview loops: a loop's blueprint and its rounds, one sitting of a loop (a
// run) with the state of each round, and the committee's call at the end.
import type { CodingLanguage, Difficulty, InterviewTemplate } from '../templates/templates';

export type LoopFamily = 'engineering' | 'data' | 'product' | 'finance' | 'leadership';

export type LoopStageKind =
  | 'recruiter_screen'
  | 'technical_screen'
  | 'coding'
  | 'system_design'
  | 'behavioral'
  | 'values_growth'
  | 'hiring_manager'
  | 'people_management'
  | 'project_deep_dive'
  | 'product_sense'
  | 'analytical'
  | 'strategy'
  | 'case_study'
  | 'modeling'
  | 'exec_panel'
  | 'sql_data'
  | 'statistics'
  | 'experimentation'
  | 'ml_fundamentals'
  | 'ml_design'
  | 'data_modeling'
  | 'take_home'
  | 'presentation'
  | 'code_review'
  | 'pair_programming'
  | 'team_matching';

export const LOOP_STAGE_KIND_LABELS: Readonly<Record<LoopStageKind, string>> = {
  recruiter_screen: 'Screen',
  technical_screen: 'Technical',
  coding: 'Coding',
  system_design: 'System design',
  behavioral: 'Behavioral',
  values_growth: 'Values & growth',
  hiring_manager: 'Hiring manager',
  people_management: 'People management',
  project_deep_dive: 'Project deep dive',
  product_sense: 'Product sense',
  analytical: 'Analytical',
  strategy: 'Strategy',
  case_study: 'Case study',
  modeling: 'Modeling case',
  exec_panel: 'Executive panel',
  sql_data: 'SQL & data',
  statistics: 'Statistics',
  experimentation: 'Experimentation',
  ml_fundamentals: 'ML fundamentals',
  ml_design: 'ML system design',
  data_modeling: 'Data modeling',
  take_home: 'Take-home',
  presentation: 'Presentation',
  code_review: 'Code review',
  pair_programming: 'Pair programming',
  team_matching: 'Team matching',
};

// In display order.
export const LOOP_FAMILY_LABELS: ReadonlyArray<{ id: LoopFamily; label: string }> = [
  { id: 'engineering', label: 'Engineering' },
  { id: 'data', label: 'Data & analytics' },
  { id: 'product', label: 'Product management' },
  { id: 'finance', label: 'Finance' },
  { id: 'leadership', label: 'Leadership & executive' },
];

export type LoopAnswerMode = 'spoken' | 'coding' | 'system_design';

export interface LoopStage {
  id: string;
  kind: LoopStageKind;
  title: string;
  // What the round scores.
  signal: string;
  minutes: number;
  questionCount: number;
  difficulty: Difficulty;
  answerMode: LoopAnswerMode;
  codingLanguage?: CodingLanguage;
  // Bank categories to draw from; the first is also the category of the seed questions.
  bankCategories: string[];
  focusAreas: string[];
  // Instructions to the AI interviewer for this round.
  interviewerNotes: string;
  seedQuestions: readonly string[];
}

export interface LoopBlueprint {
  id: string;
  title: string;
  family: LoopFamily;
  level: string;
  // A template category, used for the round templates.
  category: string;
  roleLevel: string;
  summary: string;
  modeledOn: string;
  stages: LoopStage[];
}

export type LoopStageStatus = 'pending' | 'in_progress' | 'completed' | 'cancelled';
export type LoopCancelReason = 'user' | 'time';

export interface LoopStageRun {
  stageId: string;
  status: LoopStageStatus;
  startedAt?: number;
  endsAt?: number;
  template?: InterviewTemplate;
  completedAt?: number;
  score?: number;
  summary?: string;
  resultId?: string;
  answered?: number;
  ranOutOfTime?: boolean;
  cancelledAt?: number;
  cancelReason?: LoopCancelReason;
}

export type LoopDecision = 'strong_hire' | 'hire' | 'lean_hire' | 'no_hire';

export const LOOP_DECISIONS: readonly LoopDecision[] = ['strong_hire', 'hire', 'lean_hire', 'no_hire'];

export const LOOP_DECISION_LABELS: Readonly<Record<LoopDecision, string>> = {
  strong_hire: 'Strong hire',
  hire: 'Hire',
  lean_hire: 'Lean hire',
  no_hire: 'No hire',
};

// Every decision but "no hire" is an offer.
export function isOffer(decision: LoopDecision): boolean {
  return decision !== 'no_hire';
}

export interface LoopVerdictStage {
  stageId: string;
  title: string;
  score: number | null;
  note: string;
}

export interface LoopVerdict {
  decision: LoopDecision;
  level?: string;
  headline: string;
  summary: string;
  stages: LoopVerdictStage[];
  strengths: string[];
  gaps: string[];
  nextSteps: string[];
  createdAt: number;
  offline?: boolean;
}

export interface LoopRun {
  id: string;
  blueprintId: string;
  title: string;
  level: string;
  roleLevel: string;
  createdAt: number;
  updatedAt: number;
  stages: LoopStageRun[];
  // Every question asked in this run so far, the last 120.
  askedQuestions: string[];
  verdict?: LoopVerdict;
}
