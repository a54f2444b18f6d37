// One factory per type of round, each with the defaults of that round; a blueprint overrides
// them field by field.
import { SQL_SCHEMA_SUMMARY } from '../runners/fixture';
import * as S from './seeds';
import type { LoopStage } from './types';

export type StageOverrides = Partial<LoopStage>;

function stage(defaults: LoopStage, overrides: StageOverrides): LoopStage {
  return { ...defaults, ...overrides };
}

export const recruiterScreen = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'recruiter_screen',
      kind: 'recruiter_screen',
      title: 'Recruiter phone screen',
      signal: 'motivation, a clear story of your background, communication and logistics fit',
      minutes: 30,
      questionCount: 4,
      difficulty: 'easy',
      answerMode: 'spoken',
      bankCategories: ['behavioral'],
      focusAreas: ['background', 'motivation', 'communication', 'role fit'],
      interviewerNotes:
        'You are a friendly but efficient recruiter. Check that the candidate can tell their story in two minutes, knows why they want this role, and has no obvious red flags. Ask about timeline and expectations briefly; do not go deep on technical topics.',
      seedQuestions: S.RECRUITER_SEEDS_ENG,
    },
    o,
  );

export const technicalScreen = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'technical_screen',
      kind: 'technical_screen',
      title: 'Technical screen',
      signal: 'breadth and accuracy of core technical knowledge, explained clearly',
      minutes: 45,
      questionCount: 4,
      difficulty: 'medium',
      answerMode: 'spoken',
      bankCategories: ['technical'],
      focusAreas: ['fundamentals', 'technical depth', 'clear explanations'],
      interviewerNotes:
        'Ask knowledge questions a strong candidate at this level answers confidently. Probe one level deeper on every answer ("why?", "what breaks?"), and note hand-waving or memorised definitions without understanding.',
      seedQuestions: S.TECH_SCREEN_SEEDS_SWE,
    },
    o,
  );

export const codingRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'coding',
      kind: 'coding',
      title: 'Coding & algorithms',
      signal: 'problem solving, working code, testing and complexity awareness',
      minutes: 45,
      questionCount: 2,
      difficulty: 'medium',
      answerMode: 'coding',
      bankCategories: ['coding'],
      focusAreas: ['coding', 'algorithms', 'problem solving'],
      interviewerNotes:
        'Give one problem at a time with a clear statement, an example and constraints. Expect the candidate to clarify, state an approach, write working code and test it. Do not give hints unless they are completely stuck.',
      seedQuestions: S.CODING_SEEDS_JUNIOR,
    },
    o,
  );

export const systemDesignRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'system_design',
      kind: 'system_design',
      title: 'System design',
      signal: 'requirements, a sound architecture, data flow, scaling and trade-offs',
      minutes: 60,
      questionCount: 1,
      difficulty: 'hard',
      answerMode: 'system_design',
      bankCategories: ['system_design'],
      focusAreas: ['system design', 'scalability', 'architecture', 'trade-offs'],
      interviewerNotes:
        'Pose one open design problem and let the candidate drive: requirements, estimates, a high-level design, then a deep dive. Push on bottlenecks, failure modes and the trade-offs of their choices.',
      seedQuestions: S.SYSTEM_DESIGN_SEEDS_MID,
    },
    o,
  );

export const behavioralRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'behavioral',
      kind: 'behavioral',
      title: 'Behavioral',
      signal: 'ownership, collaboration and learning, shown in specific first-person stories',
      minutes: 45,
      questionCount: 4,
      difficulty: 'medium',
      answerMode: 'spoken',
      bankCategories: ['behavioral'],
      focusAreas: ['ownership', 'collaboration', 'conflict', 'learning from failure'],
      interviewerNotes:
        'Ask for real past situations, not hypotheticals. Dig for what the candidate personally did, why, and the measurable result; ask "what would you do differently?" when a story is too polished.',
      seedQuestions: S.BEHAVIORAL_SEEDS_IC,
    },
    o,
  );

export const valuesGrowthRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'values_growth',
      kind: 'values_growth',
      title: 'Values & growth',
      signal: 'self-awareness, integrity, a growth mindset and how the candidate treats others',
      minutes: 30,
      questionCount: 4,
      difficulty: 'medium',
      answerMode: 'spoken',
      bankCategories: ['behavioral'],
      focusAreas: ['values', 'self-awareness', 'growth', 'inclusion'],
      interviewerNotes:
        'This round can veto an otherwise strong loop. Listen for honesty about mistakes, respect for colleagues and genuine curiosity; note blame-shifting or arrogance.',
      seedQuestions: S.VALUES_GROWTH_SEEDS,
    },
    o,
  );

export const hiringManagerRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'hiring_manager',
      kind: 'hiring_manager',
      title: 'Hiring manager',
      signal: 'impact, judgement and fit with the team’s needs',
      minutes: 45,
      questionCount: 4,
      difficulty: 'medium',
      answerMode: 'spoken',
      bankCategories: ['behavioral'],
      focusAreas: ['impact', 'prioritisation', 'team fit', 'motivation'],
      interviewerNotes:
        'You are the manager who would hire this person. Test whether they would raise the bar on your team: the scope of their impact, how they prioritise, and what they expect from you.',
      seedQuestions: S.HIRING_MANAGER_SEEDS_ENG,
    },
    o,
  );

export const peopleManagementRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'people_management',
      kind: 'people_management',
      title: 'People management',
      signal: 'coaching, performance management, hiring and handling conflict',
      minutes: 45,
      questionCount: 4,
      difficulty: 'hard',
      answerMode: 'spoken',
      bankCategories: ['behavioral'],
      focusAreas: ['people management', 'coaching', 'performance', 'hiring'],
      interviewerNotes:
        'Ask for real people situations. Probe how the candidate handled underperformance, grew people and made hard calls; a failed people round is not offset by strong technical rounds.',
      seedQuestions: S.PEOPLE_MANAGEMENT_SEEDS,
    },
    o,
  );

export const projectDeepDiveRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'project_deep_dive',
      kind: 'project_deep_dive',
      title: 'Project deep dive',
      signal: 'depth of ownership on one real project: decisions, trade-offs and results',
      minutes: 45,
      questionCount: 4,
      difficulty: 'hard',
      answerMode: 'spoken',
      bankCategories: ['behavioral', 'technical'],
      focusAreas: ['project ownership', 'technical decisions', 'trade-offs', 'impact'],
      interviewerNotes:
        'Have the candidate pick one project and stay on it. Go several levels deep on the decisions they made themselves, what they rejected and why, and what the outcome was.',
      seedQuestions: S.PROJECT_DEEP_DIVE_SEEDS,
    },
    o,
  );

export const productSenseRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'product_sense',
      kind: 'product_sense',
      title: 'Product sense & design',
      signal: 'user empathy, structured problem framing and a clear, prioritised solution',
      minutes: 45,
      questionCount: 2,
      difficulty: 'medium',
      answerMode: 'spoken',
      bankCategories: ['product'],
      focusAreas: ['product sense', 'user needs', 'prioritisation', 'metrics'],
      interviewerNotes:
        'Give an open product prompt. Expect the candidate to clarify the goal, pick a user segment, list pain points, propose solutions and choose one with success metrics. Push on why that segment and that solution.',
      seedQuestions: S.PRODUCT_SENSE_SEEDS,
    },
    o,
  );

export const analyticalRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'analytical',
      kind: 'analytical',
      title: 'Analytical & execution',
      signal: 'metric definition, structured diagnosis and data-driven decisions',
      minutes: 45,
      questionCount: 3,
      difficulty: 'medium',
      answerMode: 'spoken',
      bankCategories: ['product', 'technical'],
      focusAreas: ['metrics', 'root-cause analysis', 'estimation', 'trade-offs'],
      interviewerNotes:
        'Ask metric and diagnosis questions. Expect clear definitions, a breakdown of the problem, hypotheses ranked by likelihood and a decision with guardrails. Challenge vague metrics.',
      seedQuestions: S.ANALYTICAL_SEEDS,
    },
    o,
  );

export const strategyRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'strategy',
      kind: 'strategy',
      title: 'Strategy',
      signal: 'market judgement, long-term thinking and a defensible point of view',
      minutes: 45,
      questionCount: 3,
      difficulty: 'hard',
      answerMode: 'spoken',
      bankCategories: ['product'],
      focusAreas: ['strategy', 'competition', 'market sizing', 'long-term bets'],
      interviewerNotes:
        'Ask strategic questions with no single right answer. Expect a framework used lightly, a clear recommendation and the risks that would change it. Push back on the recommendation once.',
      seedQuestions: S.PM_STRATEGY_SEEDS,
    },
    o,
  );

export const financeTechnicalRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'finance_technical',
      kind: 'technical_screen',
      title: 'Technical & accounting',
      signal: 'accounting fundamentals, financial statements and precise reasoning',
      minutes: 45,
      questionCount: 4,
      difficulty: 'medium',
      answerMode: 'spoken',
      bankCategories: ['technical'],
      focusAreas: ['accounting', 'financial statements', 'variance analysis', 'cash flow'],
      interviewerNotes:
        'Ask accounting and finance knowledge questions. Expect exact mechanics (how a change flows through the statements) and sanity checks of the numbers; note any hand-waving.',
      seedQuestions: S.FINANCE_TECHNICAL_SEEDS,
    },
    o,
  );

export const modelingRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'modeling',
      kind: 'modeling',
      title: 'Modeling case',
      signal: 'building a driver-based model, sound assumptions and a clear recommendation',
      minutes: 60,
      questionCount: 2,
      difficulty: 'hard',
      answerMode: 'spoken',
      bankCategories: ['technical'],
      focusAreas: ['financial modeling', 'forecasting', 'assumptions', 'sensitivity'],
      interviewerNotes:
        'Give a modelling case and let the candidate talk through the structure: drivers, assumptions, the outputs and the sensitivities that matter. Ask for a rough number and a recommendation.',
      seedQuestions: S.FINANCE_MODELING_SEEDS,
    },
    o,
  );

export const businessPartnerRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'business_partner',
      kind: 'behavioral',
      title: 'Business partnering',
      signal: 'influence on business decisions, communication and pushing back with data',
      minutes: 45,
      questionCount: 4,
      difficulty: 'medium',
      answerMode: 'spoken',
      bankCategories: ['behavioral'],
      focusAreas: ['business partnering', 'influence', 'communication', 'stakeholder management'],
      interviewerNotes:
        'Ask for real situations where the candidate worked with business leaders. Probe how they changed a decision, handled disagreement and explained numbers to non-finance people.',
      seedQuestions: S.FINANCE_BUSINESS_PARTNER_SEEDS,
    },
    o,
  );

export const execPanelRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'exec_panel',
      kind: 'exec_panel',
      title: 'Executive panel',
      signal: 'executive presence, strategic judgement and leading through ambiguity',
      minutes: 60,
      questionCount: 4,
      difficulty: 'hard',
      answerMode: 'spoken',
      bankCategories: ['behavioral', 'technical'],
      focusAreas: ['executive communication', 'strategy', 'leadership', 'judgement'],
      interviewerNotes:
        'You are a panel of senior executives. Ask pointed questions, interrupt long answers, and test whether the candidate gives a crisp answer first and can defend it under pressure.',
      seedQuestions: S.EXEC_PANEL_SEEDS_ENG,
    },
    o,
  );

export const sqlRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'sql_data',
      kind: 'sql_data',
      title: 'SQL & data manipulation',
      signal: 'correct queries at the right grain, joins, aggregation, NULLs and window functions',
      minutes: 45,
      questionCount: 2,
      difficulty: 'medium',
      answerMode: 'coding',
      codingLanguage: 'sql',
      bankCategories: ['coding', 'technical'],
      focusAreas: ['SQL', 'joins', 'aggregation', 'window functions'],
      interviewerNotes: [
        'Give query tasks one at a time. Expect the candidate to state the grain of the result first, then write a query that handles NULLs, ties and days without rows correctly.',
        'The candidate writes against this sample SQLite database:',
        SQL_SCHEMA_SUMMARY,
        'Ask questions against these tables only.',
      ].join('\n'),
      seedQuestions: S.SQL_SEEDS,
    },
    o,
  );

export const statisticsRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'statistics',
      kind: 'statistics',
      title: 'Statistics & probability',
      signal: 'statistical intuition, correct reasoning and explaining it simply',
      minutes: 45,
      questionCount: 4,
      difficulty: 'medium',
      answerMode: 'spoken',
      bankCategories: ['technical'],
      focusAreas: ['statistics', 'probability', 'hypothesis testing', 'inference'],
      interviewerNotes:
        'Ask statistics and probability questions. Expect correct reasoning and a plain-language explanation; follow up with "how would you explain that to a PM?" or "when does that assumption fail?".',
      seedQuestions: S.STATISTICS_SEEDS,
    },
    o,
  );

export const experimentationRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'experimentation',
      kind: 'experimentation',
      title: 'Experimentation & A/B testing',
      signal: 'experiment design, power, pitfalls and decisions from results',
      minutes: 60,
      questionCount: 2,
      difficulty: 'hard',
      answerMode: 'spoken',
      bankCategories: ['technical', 'product'],
      focusAreas: ['A/B testing', 'experiment design', 'statistical power', 'metrics'],
      interviewerNotes:
        'Give an experiment scenario. Expect a hypothesis, unit of randomisation, primary and guardrail metrics, sample size reasoning and the pitfalls (novelty, interference, peeking). End with a decision from a messy result.',
      seedQuestions: S.EXPERIMENTATION_SEEDS,
    },
    o,
  );

export const mlFundamentalsRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'ml_fundamentals',
      kind: 'ml_fundamentals',
      title: 'ML fundamentals & modelling',
      signal: 'understanding of models, evaluation and the practical pitfalls of ML',
      minutes: 45,
      questionCount: 3,
      difficulty: 'hard',
      answerMode: 'spoken',
      bankCategories: ['technical'],
      focusAreas: ['machine learning', 'model evaluation', 'feature engineering', 'overfitting'],
      interviewerNotes:
        'Ask machine-learning fundamentals. Expect the intuition behind the maths, how to evaluate a model honestly, and what goes wrong in practice; push for a concrete example from their work.',
      seedQuestions: S.ML_FUNDAMENTALS_SEEDS,
    },
    o,
  );

export const mlDesignRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'ml_design',
      kind: 'ml_design',
      title: 'ML system design',
      signal: 'framing an ML problem end to end: data, model, serving, evaluation and iteration',
      minutes: 60,
      questionCount: 1,
      difficulty: 'hard',
      answerMode: 'system_design',
      bankCategories: ['system_design', 'technical'],
      focusAreas: ['ML system design', 'data pipelines', 'model serving', 'evaluation'],
      interviewerNotes:
        'Pose one ML system problem. Expect the candidate to frame the objective and metrics, design data collection and features, pick a model, and draw training and serving with monitoring and feedback loops.',
      seedQuestions: S.ML_DESIGN_SEEDS,
    },
    o,
  );

export const dataModelingRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'data_modeling',
      kind: 'data_modeling',
      title: 'Data modeling & warehouse design',
      signal: 'a sound schema at the right grain, history handling and query patterns',
      minutes: 60,
      questionCount: 1,
      difficulty: 'hard',
      answerMode: 'system_design',
      bankCategories: ['system_design', 'technical'],
      focusAreas: ['data modeling', 'warehouse design', 'dimensional modeling', 'data quality'],
      interviewerNotes:
        'Pose one modelling problem. Expect facts and dimensions with a stated grain, keys, slowly changing attributes and how the main business questions are answered from the model.',
      seedQuestions: S.DATA_MODELING_SEEDS,
    },
    o,
  );

export const takeHomeRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'take_home',
      kind: 'take_home',
      title: 'Take-home assignment',
      signal: 'a complete, working and well-explained solution to a realistic task',
      minutes: 60,
      questionCount: 1,
      difficulty: 'medium',
      answerMode: 'coding',
      bankCategories: ['coding', 'technical'],
      focusAreas: ['practical build', 'code quality', 'testing', 'communication'],
      interviewerNotes:
        'Give one realistic, self-contained task. Grade completeness, correctness, structure and how the candidate explains their choices; a partial but clean solution beats a sprawling broken one.',
      seedQuestions: S.TAKE_HOME_SEEDS_SWE,
    },
    o,
  );

export const presentationRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'presentation',
      kind: 'presentation',
      title: 'Project presentation',
      signal: 'a clear narrative, command of the detail and handling tough questions',
      minutes: 45,
      questionCount: 3,
      difficulty: 'hard',
      answerMode: 'spoken',
      bankCategories: ['behavioral', 'technical'],
      focusAreas: ['presentation', 'storytelling', 'handling questions', 'impact'],
      interviewerNotes:
        'Ask the candidate to present, then act as a sceptical audience: challenge the numbers, ask about alternatives they rejected and what they would do with twice the time.',
      seedQuestions: S.PRESENTATION_SEEDS,
    },
    o,
  );

export const codeReviewRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'code_review',
      kind: 'code_review',
      title: 'Code review & debugging',
      signal: 'finding real bugs, fixing them cleanly and explaining the review',
      minutes: 45,
      questionCount: 2,
      difficulty: 'medium',
      answerMode: 'coding',
      bankCategories: ['coding', 'technical'],
      focusAreas: ['code review', 'debugging', 'code quality', 'edge cases'],
      interviewerNotes:
        'Show code with bugs or poor design and ask the candidate to review and fix it. Expect them to find correctness bugs first, then edge cases and readability, and to write the corrected code.',
      seedQuestions: S.CODE_REVIEW_SEEDS,
    },
    o,
  );

export const pairProgrammingRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'pair_programming',
      kind: 'pair_programming',
      title: 'Pair programming',
      signal: 'collaborative coding: thinking aloud, incremental progress and taking input',
      minutes: 60,
      questionCount: 1,
      difficulty: 'medium',
      answerMode: 'coding',
      bankCategories: ['coding'],
      focusAreas: ['pair programming', 'incremental design', 'communication', 'testing'],
      interviewerNotes:
        'Work on one practical problem together. Add a requirement part-way through, and note whether the candidate thinks aloud, builds in small steps and takes suggestions well.',
      seedQuestions: S.PAIR_PROGRAMMING_SEEDS,
    },
    o,
  );

export const teamMatchingRound = (o: StageOverrides = {}): LoopStage =>
  stage(
    {
      id: 'team_matching',
      kind: 'team_matching',
      title: 'Team matching',
      signal: 'mutual fit: what the candidate wants and how they would work on this team',
      minutes: 30,
      questionCount: 3,
      difficulty: 'easy',
      answerMode: 'spoken',
      bankCategories: ['behavioral'],
      focusAreas: ['team fit', 'working style', 'interests'],
      interviewerNotes:
        'You are a manager of a team the candidate might join. Keep it conversational; check what they want to work on and how they like to work, and leave room for their questions.',
      seedQuestions: S.TEAM_MATCHING_SEEDS,
    },
    o,
  );
