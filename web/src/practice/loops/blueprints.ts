// The built-in loops: one hiring process per role, its rounds in the order they are sat.
import * as S from './seeds';
import {
  analyticalRound,
  behavioralRound,
  businessPartnerRound,
  codeReviewRound,
  codingRound,
  dataModelingRound,
  execPanelRound,
  experimentationRound,
  financeTechnicalRound,
  hiringManagerRound,
  mlDesignRound,
  mlFundamentalsRound,
  modelingRound,
  pairProgrammingRound,
  peopleManagementRound,
  presentationRound,
  productSenseRound,
  projectDeepDiveRound,
  recruiterScreen,
  sqlRound,
  statisticsRound,
  strategyRound,
  systemDesignRound,
  takeHomeRound,
  teamMatchingRound,
  technicalScreen,
  valuesGrowthRound,
} from './stages';
import { LOOP_FAMILY_LABELS, type LoopBlueprint, type LoopFamily, type LoopStage } from './types';

const dataRecruiter = () =>
  recruiterScreen({
    seedQuestions: S.RECRUITER_SEEDS_DATA,
    interviewerNotes:
      'You are a recruiter for data roles. Check the candidate’s story, the tools they really use and why they want this role; keep technical questions light and end with timeline and expectations.',
  });

// Rounds that only one loop has.

const emTechnical: LoopStage = {
  id: 'em_technical',
  kind: 'technical_screen',
  title: 'Technical judgement',
  signal: 'technical judgement as a manager: design reviews, debt, incidents and build-or-buy calls',
  minutes: 45,
  questionCount: 3,
  difficulty: 'hard',
  answerMode: 'spoken',
  bankCategories: ['technical', 'system_design'],
  focusAreas: ['technical judgement', 'architecture reviews', 'technical debt', 'incident management'],
  interviewerNotes:
    'Test whether the candidate still makes sound technical calls and can guide engineers without taking the keyboard. Ask how they decided, who they involved and how they knew they were right.',
  seedQuestions: S.EM_TECHNICAL_SEEDS,
};

const crossFunctional: LoopStage = {
  id: 'cross_functional',
  kind: 'behavioral',
  title: 'Cross-functional partnership',
  signal: 'partnering with product, design and business leaders on shared outcomes',
  minutes: 45,
  questionCount: 4,
  difficulty: 'hard',
  answerMode: 'spoken',
  bankCategories: ['behavioral'],
  focusAreas: ['cross-functional leadership', 'alignment', 'influence', 'conflict resolution'],
  interviewerNotes:
    'You are a peer executive from product. Ask how the candidate has aligned engineering with other functions, handled competing priorities and rebuilt trust after a miss.',
  seedQuestions: S.LEADERSHIP_BEHAVIORAL_SEEDS,
};

const techStrategy: LoopStage = {
  id: 'tech_strategy',
  kind: 'strategy',
  title: 'Technical strategy',
  signal: 'a multi-year technical direction tied to the business, with sequencing and trade-offs',
  minutes: 60,
  questionCount: 3,
  difficulty: 'hard',
  answerMode: 'spoken',
  bankCategories: ['technical', 'system_design'],
  focusAreas: ['technical strategy', 'architecture evolution', 'build vs buy', 'engineering effectiveness'],
  interviewerNotes:
    'Ask for the candidate’s strategy on large technical questions. Expect a point of view grounded in business goals, a sequenced plan and the measures that tell whether it is working.',
  seedQuestions: S.ENG_STRATEGY_SEEDS,
};

const techStrategyCto: LoopStage = {
  ...techStrategy,
  id: 'tech_strategy_cto',
  title: 'Technology strategy & architecture',
  signal: 'company-level technology strategy and architecture choices an executive can defend',
  interviewerNotes:
    'You are a board-level technical adviser. Ask about the company’s technology direction, the architecture bets it implies, security and scale; push for what the candidate would stop doing.',
};

const ceoConversation: LoopStage = {
  id: 'ceo_conversation',
  kind: 'hiring_manager',
  title: 'Conversation with the CEO',
  signal: 'partnership with the CEO, executive judgement and motivation for the role',
  minutes: 45,
  questionCount: 4,
  difficulty: 'hard',
  answerMode: 'spoken',
  bankCategories: ['behavioral'],
  focusAreas: ['executive partnership', 'vision', 'first 90 days', 'candour'],
  interviewerNotes:
    'You are the CEO deciding whether this person becomes your closest technical partner. Test candour, how they would share decisions with you and whether their plan fits where the company is.',
  seedQuestions: S.CEO_CONVERSATION_SEEDS_CTO,
};

const ceoConversationCfo: LoopStage = {
  ...ceoConversation,
  id: 'ceo_conversation_cfo',
  signal: 'partnership with the CEO on capital, discipline and the company’s plan',
  focusAreas: ['executive partnership', 'financial discipline', 'fundraising', 'candour'],
  interviewerNotes:
    'You are the CEO hiring your CFO. Test whether the candidate will be a strategic partner who also says no, how they read the business and what they would change first.',
  seedQuestions: S.CEO_CONVERSATION_SEEDS_CFO,
};

const pmTechnical: LoopStage = {
  id: 'pm_technical',
  kind: 'technical_screen',
  title: 'Technical fluency',
  signal: 'enough technical understanding to make trade-offs with engineers and earn their trust',
  minutes: 45,
  questionCount: 3,
  difficulty: 'medium',
  answerMode: 'spoken',
  bankCategories: ['technical', 'product'],
  focusAreas: ['technical fluency', 'APIs and systems', 'estimation', 'trade-offs with engineering'],
  interviewerNotes:
    'You are an engineering lead. Do not expect code; expect the candidate to explain how systems work at a high level and to reason about cost, risk and scope with engineers.',
  seedQuestions: S.PM_TECHNICAL_SEEDS,
};

const planningProcess: LoopStage = {
  id: 'planning_process',
  kind: 'case_study',
  title: 'Planning & process',
  signal: 'running budgeting, forecasting and close processes that the business trusts',
  minutes: 45,
  questionCount: 3,
  difficulty: 'hard',
  answerMode: 'spoken',
  bankCategories: ['technical', 'behavioral'],
  focusAreas: ['budgeting', 'forecasting', 'close process', 'KPI design'],
  interviewerNotes:
    'Give planning and process cases. Expect a concrete calendar, owners, controls and the trade-offs between speed and accuracy; ask how they would roll the change out to the business.',
  seedQuestions: S.PLANNING_PROCESS_SEEDS,
};

const capitalStrategy: LoopStage = {
  id: 'capital_strategy',
  kind: 'strategy',
  title: 'Capital & strategy',
  signal: 'capital allocation, financing choices and long-range planning at board level',
  minutes: 60,
  questionCount: 3,
  difficulty: 'hard',
  answerMode: 'spoken',
  bankCategories: ['technical', 'behavioral'],
  focusAreas: ['capital allocation', 'financing', 'M&A', 'long-range planning'],
  interviewerNotes:
    'Ask strategic finance questions. Expect a recommendation with the numbers that drive it, the risks and what would change the call; push on one assumption until it breaks.',
  seedQuestions: S.FINANCE_STRATEGY_SEEDS,
};

export const LOOP_BLUEPRINTS: readonly LoopBlueprint[] = [
  {
    id: 'loop-swe-junior',
    title: 'Software Engineer',
    family: 'engineering',
    level: 'New grad / Junior',
    category: 'engineering',
    roleLevel: 'Junior Software Engineer',
    summary:
      'An entry-level engineering loop: a screen, fundamentals, a coding round and a practical build, then behavioural and values rounds. The bar is clean working code and a clear way of thinking, not scale.',
    modeledOn: 'the new-grad loops of large tech companies: a phone screen, two technical rounds and a behavioural onsite',
    stages: [
      recruiterScreen(),
      technicalScreen({ difficulty: 'easy' }),
      codingRound(),
      takeHomeRound({ title: 'Practical build' }),
      behavioralRound(),
      valuesGrowthRound(),
      hiringManagerRound(),
    ],
  },
  {
    id: 'loop-swe-senior',
    title: 'Senior Software Engineer',
    family: 'engineering',
    level: 'Senior / Staff',
    category: 'engineering',
    roleLevel: 'Senior Software Engineer',
    summary:
      'The full senior loop that most people fail on system design. Two technical rounds, a 60-minute design round, and a behavioural round that expects scope beyond your own work.',
    modeledOn: 'the senior onsite of large tech companies: coding, design, code review and behavioural rounds, then team matching',
    stages: [
      recruiterScreen(),
      technicalScreen(),
      codingRound({ difficulty: 'hard', seedQuestions: S.CODING_SEEDS_SENIOR }),
      systemDesignRound({ seedQuestions: S.SYSTEM_DESIGN_SEEDS_SENIOR }),
      codeReviewRound({ difficulty: 'hard' }),
      behavioralRound({
        difficulty: 'hard',
        interviewerNotes:
          'At senior level the bar is scope and influence. Ask for stories where the candidate changed how a team worked, not just what they built, and for each decision ask who else it affected and how they brought those people along.',
      }),
      valuesGrowthRound({ minutes: 45 }),
      hiringManagerRound(),
      teamMatchingRound(),
    ],
  },
  {
    id: 'loop-swe-startup',
    title: 'Software Engineer (startup / scale-up)',
    family: 'engineering',
    level: 'Mid / Senior',
    category: 'engineering',
    roleLevel: 'Senior Software Engineer',
    summary:
      'A practical startup loop: you pair on real code, build something small, review code and design pragmatically. The founders look for speed, ownership and judgement about what not to build.',
    modeledOn: 'scale-up hiring: an intro call, hands-on pairing and a small build instead of puzzles, then a conversation with a founder',
    stages: [
      recruiterScreen({ title: 'Intro call' }),
      pairProgrammingRound(),
      takeHomeRound({ title: 'Practical build' }),
      codeReviewRound(),
      systemDesignRound({
        title: 'Pragmatic design',
        difficulty: 'medium',
        interviewerNotes:
          'Pose a design problem at startup scale. Reward the simplest design that works today and a clear path to scale later; push back on premature microservices or exotic infrastructure.',
      }),
      valuesGrowthRound({
        title: 'Founder & values conversation',
        interviewerNotes:
          'You are a founder. Test ownership, comfort with ambiguity and whether the candidate would do unglamorous work; ask what they would build first and what they would refuse to build.',
      }),
    ],
  },
  {
    id: 'loop-em',
    title: 'Engineering Manager',
    family: 'engineering',
    level: 'Manager (first line)',
    category: 'engineering',
    roleLevel: 'Engineering Manager',
    summary:
      'A first-line manager loop weighted towards people: coaching, performance and hiring, a deep dive on delivery, and enough technical judgement to lead design. A weak people round sinks the loop.',
    modeledOn: 'engineering manager loops at product companies: people and execution rounds, a technical judgement round, design and a skip-level',
    stages: [
      recruiterScreen(),
      peopleManagementRound(),
      projectDeepDiveRound(),
      emTechnical,
      systemDesignRound({ seedQuestions: S.SYSTEM_DESIGN_SEEDS_MID }),
      valuesGrowthRound({ title: 'Values & people development' }),
      hiringManagerRound({
        title: 'Skip-level with the director',
        interviewerNotes:
          'You are the director this manager would report to. Test how they run a team end to end, how they manage up and what they would change in their first 90 days.',
      }),
    ],
  },
  {
    id: 'loop-eng-director',
    title: 'Director / VP of Engineering',
    family: 'leadership',
    level: 'Director / VP',
    category: 'executive',
    roleLevel: 'Director of Engineering',
    summary:
      'A leadership loop for leaders of managers: organisation design, partnership with other functions, technical strategy, a strategy presentation and an executive panel. The committee looks for leverage through others.',
    modeledOn: 'director and VP searches: people and partnership rounds with peer executives, a strategy presentation and a panel',
    stages: [
      recruiterScreen(),
      peopleManagementRound({ title: 'Organisation & people', seedQuestions: S.LEADERSHIP_BEHAVIORAL_SEEDS }),
      crossFunctional,
      techStrategy,
      presentationRound({ title: 'Strategy presentation' }),
      execPanelRound(),
    ],
  },
  {
    id: 'loop-cto',
    title: 'CTO',
    family: 'leadership',
    level: 'Executive',
    category: 'executive',
    roleLevel: 'CTO',
    summary:
      'An executive loop: a conversation with the CEO, organisation and talent, technology strategy and architecture, and a board and investor panel. Every round tests judgement and candour at company level.',
    modeledOn: 'CTO searches at venture-backed companies: founder conversations, an organisation round, a strategy session and a board panel',
    stages: [
      ceoConversation,
      peopleManagementRound({ title: 'Organisation & talent', seedQuestions: S.LEADERSHIP_BEHAVIORAL_SEEDS }),
      techStrategyCto,
      execPanelRound({ title: 'Board & investor panel' }),
    ],
  },
  {
    id: 'loop-data-analyst',
    title: 'Data / Product Analyst',
    family: 'data',
    level: 'Junior / Mid',
    category: 'product',
    roleLevel: 'Data Analyst',
    summary:
      'An analyst loop built around SQL and metrics: a live SQL round on a sample database, a metrics case, statistics basics and a round on working with stakeholders.',
    modeledOn: 'product analyst loops at consumer tech companies: a SQL screen, a metrics case and a stakeholder round',
    stages: [
      dataRecruiter(),
      sqlRound(),
      analyticalRound({ title: 'Analytics & metrics case' }),
      statisticsRound({ difficulty: 'easy' }),
      behavioralRound({ title: 'Stakeholders & communication', seedQuestions: S.DS_BEHAVIORAL_SEEDS }),
      hiringManagerRound(),
    ],
  },
  {
    id: 'loop-data-scientist',
    title: 'Data Scientist',
    family: 'data',
    level: 'Mid-level',
    category: 'engineering',
    roleLevel: 'Data Scientist',
    summary:
      'A product data science loop: SQL, statistics, experiment design and a product metrics case, then behavioural rounds. Experimentation is the round most candidates underestimate.',
    modeledOn: 'product data science loops at large tech companies: SQL, statistics, A/B testing and a product case',
    stages: [
      dataRecruiter(),
      sqlRound(),
      statisticsRound(),
      experimentationRound(),
      analyticalRound({ title: 'Product & metrics case', seedQuestions: S.DS_PRODUCT_CASE_SEEDS }),
      behavioralRound({ seedQuestions: S.DS_BEHAVIORAL_SEEDS }),
      valuesGrowthRound(),
      hiringManagerRound(),
    ],
  },
  {
    id: 'loop-data-scientist-senior',
    title: 'Senior Data Scientist',
    family: 'data',
    level: 'Senior / Staff',
    category: 'engineering',
    roleLevel: 'Senior Data Scientist',
    summary:
      'A senior data science loop: harder SQL, statistics and experimentation, machine-learning fundamentals, a take-home analysis that you then present. The bar is owning an ambiguous question end to end.',
    modeledOn: 'senior data science loops: technical rounds, a take-home analysis and a presentation to a panel',
    stages: [
      dataRecruiter(),
      sqlRound({ difficulty: 'hard', seedQuestions: S.SQL_SEEDS_SENIOR }),
      statisticsRound({ difficulty: 'hard' }),
      experimentationRound(),
      mlFundamentalsRound(),
      takeHomeRound({
        title: 'Take-home analysis',
        codingLanguage: 'sql',
        difficulty: 'hard',
        focusAreas: ['SQL', 'analysis', 'insight', 'communication'],
        seedQuestions: S.TAKE_HOME_SEEDS_DATA,
        interviewerNotes:
          'Give one analysis task on the sample tables. Expect queries that answer the question at the right grain and a short written finding with its caveats.',
      }),
      presentationRound({ title: 'Present your analysis' }),
      behavioralRound({ seedQuestions: S.DS_BEHAVIORAL_SEEDS }),
      hiringManagerRound(),
    ],
  },
  {
    id: 'loop-ml-engineer',
    title: 'Machine Learning Engineer',
    family: 'data',
    level: 'Mid / Senior',
    category: 'engineering',
    roleLevel: 'Machine Learning Engineer',
    summary:
      'An ML engineering loop: coding, machine-learning fundamentals, an ML system design round, SQL and behavioural rounds. ML design is where the loop is usually decided.',
    modeledOn: 'machine learning engineer loops at large tech companies: coding, ML breadth, ML system design and behavioural rounds',
    stages: [
      dataRecruiter(),
      codingRound({ seedQuestions: S.CODING_SEEDS_SENIOR }),
      mlFundamentalsRound(),
      mlDesignRound(),
      sqlRound(),
      behavioralRound(),
      valuesGrowthRound(),
      hiringManagerRound(),
    ],
  },
  {
    id: 'loop-data-engineer',
    title: 'Data Engineer',
    family: 'data',
    level: 'Mid / Senior',
    category: 'engineering',
    roleLevel: 'Data Engineer',
    summary:
      'A data engineering loop: advanced SQL, coding, warehouse modelling and a pipeline and platform design round. The committee looks for correctness at scale: late data, duplicates and backfills.',
    modeledOn: 'data engineering loops at data-heavy companies: SQL and coding screens, a modelling round and a pipeline design',
    stages: [
      dataRecruiter(),
      sqlRound({ seedQuestions: S.SQL_SEEDS_SENIOR }),
      codingRound(),
      dataModelingRound(),
      systemDesignRound({ title: 'Pipeline & platform design', seedQuestions: S.PIPELINE_DESIGN_SEEDS }),
      behavioralRound(),
      hiringManagerRound(),
    ],
  },
  {
    id: 'loop-data-science-manager',
    title: 'Data Science / Analytics Manager',
    family: 'data',
    level: 'Manager / Director',
    category: 'engineering',
    roleLevel: 'Data Science Manager',
    summary:
      'A data leadership loop: people management, a deep dive on one analysis, technical judgement in statistics, and data strategy with stakeholders. The bar is a team whose work changes decisions.',
    modeledOn: 'analytics and data science manager loops: people and strategy rounds with a technical judgement check',
    stages: [
      dataRecruiter(),
      peopleManagementRound({ seedQuestions: S.DS_MANAGER_SEEDS }),
      projectDeepDiveRound({ title: 'Analysis deep dive' }),
      statisticsRound({ title: 'Technical judgement', difficulty: 'hard' }),
      strategyRound({ title: 'Data strategy & stakeholders', seedQuestions: S.DS_STRATEGY_SEEDS, bankCategories: ['product', 'technical'] }),
      hiringManagerRound({ title: 'Skip-level with the director' }),
    ],
  },
  {
    id: 'loop-pm',
    title: 'Product Manager',
    family: 'product',
    level: 'PM / Associate PM',
    category: 'product',
    roleLevel: 'Product Manager',
    summary:
      'A classic product manager loop: product sense, an analytical and execution case, technical fluency with engineers and behavioural rounds. Product sense carries the most weight.',
    modeledOn: 'product manager loops at large tech companies: product sense, execution, technical and leadership rounds',
    stages: [
      recruiterScreen(),
      productSenseRound(),
      analyticalRound(),
      pmTechnical,
      behavioralRound({ seedQuestions: S.PM_BEHAVIORAL_SEEDS }),
      hiringManagerRound(),
    ],
  },
  {
    id: 'loop-pm-senior',
    title: 'Senior / Principal Product Manager',
    family: 'product',
    level: 'Senior / Principal',
    category: 'product',
    roleLevel: 'Senior Product Manager',
    summary:
      'A senior product loop: harder product and analytical cases, a written product exercise, strategy, and leadership and influence. The committee looks for product vision that others follow.',
    modeledOn: 'senior and principal PM loops: cases, a written exercise, a strategy round and leadership interviews',
    stages: [
      recruiterScreen(),
      productSenseRound({ difficulty: 'hard' }),
      analyticalRound({ difficulty: 'hard' }),
      takeHomeRound({
        title: 'Written product exercise',
        answerMode: 'spoken',
        bankCategories: ['product'],
        focusAreas: ['product writing', 'prioritisation', 'metrics', 'clarity'],
        seedQuestions: S.TAKE_HOME_SEEDS_PM,
        interviewerNotes:
          'Give one written product task and ask the candidate to talk you through their write-up. Grade structure, clear reasoning and measurable goals, not prose style.',
      }),
      strategyRound(),
      behavioralRound({ title: 'Leadership & influence', difficulty: 'hard', seedQuestions: S.LEADERSHIP_BEHAVIORAL_SEEDS }),
      valuesGrowthRound(),
      hiringManagerRound(),
    ],
  },
  {
    id: 'loop-finance-analyst',
    title: 'Financial Analyst / FP&A',
    family: 'finance',
    level: 'Analyst / Senior Analyst',
    category: 'finance',
    roleLevel: 'Financial Analyst',
    summary:
      'An FP&A analyst loop: accounting and finance technicals, a modelling case and business partnering. The committee wants accurate numbers and the ability to explain them to the business.',
    modeledOn: 'FP&A analyst hiring at mid-size companies: a technical screen, a modelling case and a business partner round',
    stages: [recruiterScreen(), financeTechnicalRound(), modelingRound(), businessPartnerRound(), valuesGrowthRound(), hiringManagerRound()],
  },
  {
    id: 'loop-finance-director',
    title: 'Finance Manager / Director',
    family: 'finance',
    level: 'Manager / Director',
    category: 'finance',
    roleLevel: 'Finance Director',
    summary:
      'A finance leadership loop: technicals at a higher bar, planning and process design, running a team and partnering, and a conversation with the CFO. Process ownership carries the most weight.',
    modeledOn: 'finance director hiring: a technical round, a planning case, a leadership round and the CFO',
    stages: [
      recruiterScreen(),
      financeTechnicalRound({ difficulty: 'hard' }),
      planningProcess,
      peopleManagementRound({ title: 'Team & partnering' }),
      hiringManagerRound({ title: 'Conversation with the CFO' }),
    ],
  },
  {
    id: 'loop-cfo',
    title: 'CFO',
    family: 'leadership',
    level: 'Executive',
    category: 'executive',
    roleLevel: 'CFO',
    summary:
      'An executive finance loop: a conversation with the CEO, building the finance organisation, capital and strategy, and a board and audit committee panel. Judgement under scrutiny decides it.',
    modeledOn: 'CFO searches at growth-stage companies: the CEO, an organisation round, a strategy session and the audit committee',
    stages: [
      ceoConversationCfo,
      peopleManagementRound({ title: 'Finance organisation', seedQuestions: S.LEADERSHIP_BEHAVIORAL_SEEDS }),
      capitalStrategy,
      execPanelRound({ title: 'Board & audit committee', seedQuestions: S.EXEC_PANEL_SEEDS_FINANCE }),
    ],
  },
];

export function getLoopBlueprint(id: string): LoopBlueprint | null {
  return LOOP_BLUEPRINTS.find((b) => b.id === id) ?? null;
}

export function loopBlueprintsByFamily(): Array<{ family: LoopFamily; label: string; blueprints: LoopBlueprint[] }> {
  return LOOP_FAMILY_LABELS.map(({ id, label }) => ({ family: id, label, blueprints: LOOP_BLUEPRINTS.filter((b) => b.family === id) }));
}

export function loopTotalMinutes(stages: ReadonlyArray<Pick<LoopStage, 'minutes'>>): number {
  return stages.reduce((sum, s) => sum + s.minutes, 0);
}

// "45m", "1h", "6h 30m".
export function formatLoopDuration(minutes: number): string {
  if (minutes < 60) return `${minutes}m`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `${h}h` : `${h}h ${m}m`;
}
