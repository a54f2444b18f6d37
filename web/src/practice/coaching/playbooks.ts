// Coaching playbooks: one grading and coaching text per interview category, sharpened by a role
// lens when the role calls for another angle. Each guidance text can be replaced remotely under
// "playbook.<id>".
import { px, registerPromptDefault } from '../../ai';

export interface LearnMoreLink {
  label: string;
  url: string;
}

export interface Playbook {
  title: string;
  guidance: string;
  learnMore: LearnMoreLink[];
}

export type PlaybookId =
  'system_design' | 'coding' | 'behavioral' | 'technical' | 'engineering_manager' | 'product' | 'consulting_case' | 'finance' | 'data_science' | 'general';

export const PLAYBOOKS: Readonly<Record<PlaybookId, Playbook>> = {
  system_design: {
    title: 'System design interview playbook',
    guidance: [
      'How it is graded: interviewers look for a structured approach, sound requirements, a workable high-level design, depth on the hard part, and explicit trade-offs. There is no single right answer; unexplained choices and skipped requirements cost the most.',
      'Framework (six steps): 1) Requirements and scope: functional requirements, non-functional goals (latency, availability, consistency), what is out of scope. 2) Back-of-the-envelope estimates: users, QPS (peak as well as average), storage growth, bandwidth, with the arithmetic shown. 3) High-level design: clients, edge/CDN, load balancers, stateless services, caches, datastores, queues and workers, and how a request flows through them. 4) Data model and API: the key entities, the datastore chosen for each and why, the partition key, and the main endpoints. 5) Deep dive: the core algorithm or bottleneck of this problem (fan-out, ranking, rate limiting, consensus, geo lookup). 6) Scale and trade-offs: replication, sharding, caching strategy, hot keys, single points of failure, monitoring, what changes at ten times the load.',
      'Core concepts: horizontal scaling, consistent hashing, read replicas, leader election, CAP and PACELC, eventual versus strong consistency, idempotency, back-pressure, CDN and cache invalidation, write-ahead logs, batch versus stream processing.',
      'Strong-answer checklist: clarifies before drawing; numbers drive the choices; every component has a reason; the data flow is clear end to end; failure modes and their mitigations are named; trade-offs are stated, not hidden.',
    ].join('\n\n'),
    learnMore: [
      { label: 'System Design Primer', url: 'https://github.com/donnemartin/system-design-primer' },
      { label: 'Designing Data-Intensive Applications', url: 'https://dataintensive.net/' },
    ],
  },
  coding: {
    title: 'Coding interview playbook',
    guidance: [
      'How it is graded: correctness first, then problem solving (how the candidate got there), code quality, testing, and awareness of time and space complexity. Communication throughout counts.',
      'Six steps: 1) Clarify the problem, inputs, outputs and constraints. 2) Work through examples, including edge cases (empty input, duplicates, negatives, very large input). 3) State a brute force first and its cost. 4) Pick a pattern that improves it. 5) Plan, then code cleanly with meaningful names. 6) Test by walking through the examples and analyse the complexity.',
      'The twenty core patterns: two pointers, sliding window, fast and slow pointers, merge intervals, cyclic sort, in-place linked-list reversal, tree BFS, tree DFS, two heaps, subsets and backtracking, modified binary search, bitwise XOR, top K elements, K-way merge, topological sort, union-find, graph BFS/DFS, dynamic programming (knapsack, sequences), greedy, monotonic stack or queue with hashing.',
      'Complexity: state time and space in big-O, explain the dominant term, and mention the trade-off when memory buys speed.',
      'Solution format: the sandbox runs JavaScript and Python, and SQL as SQLite against the sample schema; never shell. Give one fenced code block in the submitted language (for SQL a query valid for SQLite on the sample schema) with inline comments, then a short list of the approach, then a "**Complexity:**" line with time and space.',
    ].join('\n\n'),
    learnMore: [
      { label: 'NeetCode roadmap', url: 'https://neetcode.io/roadmap' },
      { label: 'Big-O cheat sheet', url: 'https://www.bigocheatsheet.com/' },
    ],
  },
  behavioral: {
    title: 'Behavioral interview playbook',
    guidance: [
      'How it is graded: first-person stories that show leadership signals: ownership, judgement, influence, dealing with conflict and ambiguity, learning from failure, and delivering results. "We" hides the candidate; "I" shows them.',
      'STAR: Situation (brief context), Task (what the candidate owned), Action (the bulk: specific decisions, trade-offs and why), Result (measurable outcome and a reflection). Two to three minutes per story.',
      'Strong answers are specific (names of systems, numbers, dates), honest about what went wrong, and end with what changed because of the candidate.',
    ].join('\n\n'),
    learnMore: [{ label: 'The STAR method', url: 'https://www.themuse.com/advice/star-interview-method' }],
  },
  technical: {
    title: 'Technical / knowledge interview playbook',
    guidance: [
      'How it is graded: precise, structured explanations that show depth, not just definitions. The interviewer checks that the candidate knows how things work underneath, when to use them and what can go wrong.',
      'Structure each answer: a one-line definition, how it works (steps or components), a concrete example from experience, trade-offs and alternatives, common pitfalls. Say clearly when unsure rather than bluffing.',
    ].join('\n\n'),
    learnMore: [{ label: 'MDN Web Docs', url: 'https://developer.mozilla.org/' }],
  },
  engineering_manager: {
    title: 'Engineering manager interview playbook',
    guidance: [
      'How it is graded: people leadership (hiring, growing, coaching, handling underperformance, building an inclusive team), execution (planning, prioritisation, predictable delivery, managing incidents and risk), technical design and judgement (enough depth to challenge designs and make build-versus-buy calls), and strategy (aligning the team with company goals, influencing peers and leadership).',
      "Strong answers give concrete team stories with numbers: team size, attrition, delivery metrics, what changed after the manager acted. Show how decisions were made and communicated, and how the manager balanced the team's health with delivery.",
    ].join('\n\n'),
    learnMore: [
      { label: "The Manager's Path", url: 'https://www.oreilly.com/library/view/the-managers-path/9781491973882/' },
      { label: 'StaffEng', url: 'https://staffeng.com/' },
    ],
  },
  product: {
    title: 'Product (PM) interview playbook',
    guidance: [
      'How it is graded: product judgement on ambiguous prompts: clarifying the goal, choosing the right users and problems, generating and prioritising solutions, defining success metrics, and making trade-offs explicit.',
      'Product sense: clarify and scope, user segments and pain points, goals and metrics (a North Star plus guardrails), two or three solutions, a recommendation with prioritisation, then MVP, measurement and rollout. Analytical questions: define the metric, break it down, form hypotheses, say how to investigate, and decide with guardrails.',
      'Strong answers are structured out loud, tie every idea back to a user and a metric, and never jump to features before the problem is clear.',
    ].join('\n\n'),
    learnMore: [
      { label: "Lenny's Newsletter", url: 'https://www.lennysnewsletter.com/' },
      { label: 'Product Management Exercises', url: 'https://www.productmanagementexercises.com/' },
    ],
  },
  consulting_case: {
    title: 'Consulting case interview playbook',
    guidance: [
      'How it is graded: structured problem solving (a clear, mutually exclusive and collectively exhaustive framework tailored to the case), quantitative comfort (fast, careful arithmetic and sanity checks), and business judgement (a crisp recommendation with risks and next steps).',
      'Flow: restate the question and objective, ask clarifying questions, lay out the structure, drive the analysis branch by branch, interpret every number ("so what"), and close with a recommendation first, then the supporting reasons.',
    ].join('\n\n'),
    learnMore: [{ label: 'Case in Point', url: 'https://www.caseinpoint.com/' }],
  },
  finance: {
    title: 'Finance & investment banking interview playbook',
    guidance: [
      'How it is graded: technical finance (the three statements and how they link, valuation by DCF, comparables and precedents, enterprise versus equity value, accretion and dilution, LBO basics), modelling accuracy, market awareness and clear communication of numbers.',
      'Strong answers walk through the mechanics step by step, state assumptions, check the result for reasonableness, and connect the numbers to a business conclusion.',
    ].join('\n\n'),
    learnMore: [{ label: 'Corporate Finance Institute', url: 'https://corporatefinanceinstitute.com/resources/' }],
  },
  data_science: {
    title: 'Data science interview playbook',
    guidance: [
      'How it is graded: statistics and probability (distributions, hypothesis tests, confidence intervals, power), experimentation (A/B test design, metrics, pitfalls such as peeking and novelty effects), SQL and Python fluency (joins, window functions, aggregation, pandas), and machine learning (choosing a model, features, validation, bias and variance, evaluation metrics).',
      'Strong answers start from the business question, choose methods for a stated reason, quantify uncertainty, and explain results so a non-specialist could act on them.',
    ].join('\n\n'),
    learnMore: [{ label: 'Trustworthy Online Controlled Experiments', url: 'https://experimentguide.com/' }],
  },
  general: {
    title: 'Interview playbook',
    guidance: [
      'Clarify the question before answering. Think aloud so the interviewer can follow the reasoning. Organise the answer (a headline, then two or three points). Be specific: real examples, numbers and outcomes. Summarise in one sentence at the end.',
    ].join('\n\n'),
    learnMore: [],
  },
};

for (const [id, playbook] of Object.entries(PLAYBOOKS)) registerPromptDefault(`playbook.${id}`, playbook.guidance);

export interface RoleLens {
  pattern: RegExp;
  playbook: PlaybookId;
  label: string;
}

// A leadership word counts for the EM lens only beside an engineering word ("VP of Engineering",
// "Software Development Manager"), so that product, finance or support managers are not graded
// as engineering managers.
const LEAD = String.raw`(?:manager|director|head of|vp)`;
const ENG = String.raw`(?:engineer|engineering|software|technical|platform)`;
const NEAR = String.raw`\W+(?:[a-z&]+\W+)?`;

export const ROLE_LENSES: readonly RoleLens[] = [
  {
    pattern: new RegExp(String.raw`\b(?:engineering manager|eng manager|em)\b|\b${LEAD}${NEAR}${ENG}\b|\b${ENG}${NEAR}${LEAD}\b`, 'i'),
    playbook: 'engineering_manager',
    label: 'EM',
  },
  { pattern: /\b(consultant|consulting|strategy analyst)\b/i, playbook: 'consulting_case', label: 'consulting' },
  {
    pattern: /\b(investment bank\w*|banking analyst|ib analyst|equity research|private equity|financial analyst|finance|trader)\b/i,
    playbook: 'finance',
    label: 'finance',
  },
  { pattern: /\b(data scientist|data analyst|product analyst|analytics)\b/i, playbook: 'data_science', label: 'data science' },
];

function isPlaybookId(id: string): id is PlaybookId {
  return Object.hasOwn(PLAYBOOKS, id);
}

function inForce(id: PlaybookId): Playbook {
  const base = PLAYBOOKS[id];
  return { ...base, guidance: px(`playbook.${id}`, base.guidance), learnMore: [...base.learnMore] };
}

export function resolvePlaybook(category: string, roleLevel = ''): Playbook {
  const id: PlaybookId = isPlaybookId(category) ? category : 'general';
  const base = inForce(id);
  const lens = ROLE_LENSES.find((l) => l.pattern.test(roleLevel) && l.playbook !== category);
  if (!lens) return base;
  const extra = inForce(lens.playbook);
  return {
    title: `${base.title} (${lens.label} lens)`,
    guidance: `${base.guidance}\n\n${extra.guidance}`,
    learnMore: [...base.learnMore, ...extra.learnMore],
  };
}
