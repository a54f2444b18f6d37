// The scenarios the copilot adapts to, and the response-length and language instructions every
// ordinary answer carries.

export const SCENARIO_PROMPTS = {
  interview_candidate: {
    label: 'Interview (you)',
    prompt:
      'SCENARIO: This is a job interview and you are helping the candidate (the user). Give crisp, confident answers they can say out loud, highlight relevant experience with concrete impact, and suggest one sharp question to ask.',
  },
  interview_interviewer: {
    label: 'Interview (hiring)',
    prompt:
      'SCENARIO: This is a job interview and you are helping the interviewer (the user). Suggest strong probing follow-ups, signals to evaluate, and gaps worth digging into.',
  },
  support: {
    label: 'Support',
    prompt:
      'SCENARIO: This is a customer support conversation and you are helping the agent. Surface likely root causes, the clearest next troubleshooting step, and calm, empathetic phrasing.',
  },
  negotiation: {
    label: 'Negotiation',
    prompt: "SCENARIO: This is a negotiation. Surface leverage points, concrete counter-offers, and concessions to avoid, keeping the user's position strong.",
  },
  meeting: {
    label: 'Meeting',
    prompt: 'SCENARIO: This is a work meeting. Surface decisions, action items, risks, and the most useful point the user should make next.',
  },
  lecture: {
    label: 'Lecture / talk',
    prompt: 'SCENARIO: This is a lecture or presentation the user is listening to. Surface key points, definitions, and clarifying questions worth asking.',
  },
  casual: { label: 'Casual chat', prompt: 'SCENARIO: This is a casual conversation. Keep help light, relevant, and brief.' },
  generic: { label: 'Conversation', prompt: '' },
} as const satisfies Record<string, { label: string; prompt: string }>;

export type ScenarioKey = keyof typeof SCENARIO_PROMPTS;

export const SCENARIO_KEYS: readonly ScenarioKey[] = [
  'interview_candidate',
  'interview_interviewer',
  'support',
  'negotiation',
  'meeting',
  'lecture',
  'casual',
  'generic',
];

export function isScenarioKey(value: unknown): value is ScenarioKey {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(SCENARIO_PROMPTS, value);
}

// A scenario key from free text (a model's reply, say): trimmed, lower case, runs of other
// characters than a-z and "_" one "_", outer "_" stripped; anything unknown is "generic".
export function normalizeScenario(text: string): ScenarioKey {
  const key = text
    .trim()
    .toLowerCase()
    .replace(/[^a-z_]+/g, '_')
    .replace(/^_+|_+$/g, '');
  return isScenarioKey(key) ? key : 'generic';
}

export interface ResponseLengthDef {
  id: 'short' | 'medium' | 'auto';
  title: string;
  description: string;
  prompt: string;
}

export const RESPONSE_LENGTHS: readonly ResponseLengthDef[] = [
  {
    id: 'short',
    title: 'Short',
    description: 'Best for quick answers, summaries, and when you need to save time',
    prompt:
      'IMPORTANT: Keep your response extremely brief: 2-4 short bullets or 1-2 sentences at most. Give the answer first, with no introduction, and never end with offers to help. This is a strict requirement.',
  },
  {
    id: 'medium',
    title: 'Medium',
    description: 'Balanced responses with adequate explanations for most tasks',
    prompt:
      'IMPORTANT: Keep your response to 1-2 paragraphs (about 4-8 sentences). Include the key explanations, without further elaboration. This is a strict requirement.',
  },
  {
    id: 'auto',
    title: 'Auto',
    description: "AI determines the best length based on your question's complexity",
    prompt:
      'IMPORTANT: Match the length of your response to the complexity of the question: 2-4 sentences for a simple one, 1-2 paragraphs for a moderate one, and a comprehensive answer for a complex one.',
  },
];

export const DEFAULT_RESPONSE_LENGTH = 'auto';

export interface LanguageDef {
  id: string;
  name: string;
  prompt: string;
}

function language(id: string, name: string, own?: string): LanguageDef {
  return { id, name, prompt: own ? `Respond in ${name} (${own}).` : `Respond in ${name}.` };
}

export const LANGUAGES: readonly LanguageDef[] = [
  language('english', 'English'),
  language('spanish', 'Spanish', 'Español'),
  language('french', 'French', 'Français'),
  language('german', 'German', 'Deutsch'),
  language('italian', 'Italian', 'Italiano'),
  language('portuguese', 'Portuguese', 'Português'),
  language('dutch', 'Dutch', 'Nederlands'),
  language('russian', 'Russian', 'Русский'),
  { id: 'chinese', name: 'Chinese', prompt: 'Respond in Simplified Chinese (简体中文).' },
  language('japanese', 'Japanese', '日本語'),
  language('korean', 'Korean', '한국어'),
  language('arabic', 'Arabic', 'العربية'),
  language('turkish', 'Turkish', 'Türkçe'),
  language('polish', 'Polish', 'Polski'),
  language('swedish', 'Swedish', 'Svenska'),
  language('norwegian', 'Norwegian', 'Norsk'),
  language('danish', 'Danish', 'Dansk'),
  language('finnish', 'Finnish', 'Suomi'),
  language('greek', 'Greek', 'Ελληνικά'),
  language('czech', 'Czech', 'Čeština'),
  language('hungarian', 'Hungarian', 'Magyar'),
  language('romanian', 'Romanian', 'Română'),
  language('ukrainian', 'Ukrainian', 'Українська'),
  language('vietnamese', 'Vietnamese', 'Tiếng Việt'),
  language('thai', 'Thai', 'ไทย'),
  language('indonesian', 'Indonesian', 'Bahasa Indonesia'),
  language('malay', 'Malay', 'Bahasa Melayu'),
  language('hebrew', 'Hebrew', 'עברית'),
  language('filipino', 'Filipino', 'Tagalog'),
];

export const DEFAULT_LANGUAGE = 'english';
