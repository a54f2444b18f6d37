// The catalogue of the instructions the interface sends to the model: a key and a built-in text
// for each, and the hosted overrides that replace texts without a release. The overrides are
// cached in local storage so the last known ones hold from the first request of the next start,
// before the network answers.
import { getBackendClient } from '../../backend';
import { safeLocalStorage } from '../../data';
import {
  CHAT_ANALYSIS_SYSTEM_PROMPT,
  COPILOT_TRIAGE_PROMPT,
  DEFAULT_QUICK_ACTIONS,
  DEFAULT_SYSTEM_PROMPT,
  GENERIC_COPILOT_GUIDANCE,
  INTERVIEW_COPILOT_PROMPT,
  INTERVIEW_LENGTH_AUTO,
  INTERVIEW_LENGTH_MEDIUM,
  INTERVIEW_LENGTH_SHORT,
  MARKDOWN_FORMATTING_INSTRUCTIONS,
  QUICK_ACTION_PROMPTS,
} from './texts';

export const CACHE_KEY = 'tavelin.prompt_overrides.v1';

export interface PromptDef {
  key: string;
  category: string;
  label: string;
  // For whoever edits the hosted texts: where the text is used.
  usedIn: string;
  // The built-in text. Texts owned by a feature outside the copilot are registered by that
  // feature (`registerPromptDefault`); until then the entry's default is empty.
  default: string;
}

function def(key: string, category: string, label: string, usedIn: string, text = ''): PromptDef {
  return { key, category, label, usedIn, default: text };
}

const LIVE = 'Live copilot';
const CHAT = 'Chat with data';
const INTERVIEW = 'Interview practice';
const PLAYBOOKS = 'Coaching playbooks';
const TUTORIALS = 'Tutorials';
const SCORECARDS = 'Scorecards';

export const PROMPT_DEFS: readonly PromptDef[] = [
  def('copilot.base', LIVE, 'Copilot base system prompt', 'Overlay: every live answer (the persona used when none is chosen)', DEFAULT_SYSTEM_PROMPT),
  def(
    'copilot.triage',
    LIVE,
    'Copilot triage (when to speak vs stay quiet)',
    'Overlay: the tag contract that decides whether a heard turn gets an answer',
    COPILOT_TRIAGE_PROMPT,
  ),
  def(
    'copilot.generic_guidance',
    LIVE,
    'Copilot generic guidance (no persona)',
    'Overlay: live answers when the user has no persona of their own',
    GENERIC_COPILOT_GUIDANCE,
  ),
  def('copilot.interview_base', LIVE, 'Interview copilot base', 'Overlay: live answers while the user is the interview candidate', INTERVIEW_COPILOT_PROMPT),
  def('copilot.interview_length_auto', LIVE, 'Interview copilot length: auto', 'Overlay: interview answers with the response length "Auto"', INTERVIEW_LENGTH_AUTO),
  def(
    'copilot.interview_length_medium',
    LIVE,
    'Interview copilot length: medium',
    'Overlay: interview answers with the response length "Medium"',
    INTERVIEW_LENGTH_MEDIUM,
  ),
  def('copilot.interview_length_short', LIVE, 'Interview copilot length: short', 'Overlay: interview answers with the response length "Short"', INTERVIEW_LENGTH_SHORT),
  def('chat.analysis', CHAT, 'Transcript analysis system prompt', 'Overlay chat column and recap chat: questions about a conversation', CHAT_ANALYSIS_SYSTEM_PROMPT),
  def('format.markdown', CHAT, 'Markdown formatting instructions', 'Appended to every ordinary answer', MARKDOWN_FORMATTING_INSTRUCTIONS),
  def(
    'interview.interviewer_spoken',
    INTERVIEW,
    'Interviewer: spoken interview (asks the questions)',
    'Interview practice: the AI interviewer; placeholders {roleLevel}, {focus}, {difficulty}, {questionCount}, {notes}, {customBlock}',
  ),
  def(
    'interview.assessment_scoring',
    INTERVIEW,
    'Assessment: spoken scoring rubric (1–5 anchors)',
    'Interview practice: scoring of a spoken answer; placeholders {roleLevel}, {difficulty}',
  ),
  def('interview.model_answer_rules', INTERVIEW, 'Model-answer format rules', 'Interview practice: model answers'),
  def('interview.model_answer_system_design', INTERVIEW, 'System-design solution format', 'Interview practice: system-design model answers'),
  def('playbook.system_design', PLAYBOOKS, 'Playbook: System design', 'Coaching: system-design questions'),
  def('playbook.coding', PLAYBOOKS, 'Playbook: Coding', 'Coaching: coding questions'),
  def('playbook.behavioral', PLAYBOOKS, 'Playbook: Behavioral', 'Coaching: behavioural questions'),
  def('playbook.technical', PLAYBOOKS, 'Playbook: Technical', 'Coaching: technical questions'),
  def('playbook.engineering_manager', PLAYBOOKS, 'Playbook: Engineering manager', 'Coaching: engineering-manager questions'),
  def('playbook.product', PLAYBOOKS, 'Playbook: Product (PM)', 'Coaching: product-management questions'),
  def('playbook.consulting_case', PLAYBOOKS, 'Playbook: Consulting case', 'Coaching: consulting cases'),
  def('playbook.finance', PLAYBOOKS, 'Playbook: Finance & banking', 'Coaching: finance and banking questions'),
  def('playbook.data_science', PLAYBOOKS, 'Playbook: Data science', 'Coaching: data-science questions'),
  def('playbook.general', PLAYBOOKS, 'Playbook: General', 'Coaching: every other question'),
  def('tutorial.behavioral.walkthrough', TUTORIALS, 'Tutorials: Behavioral walkthrough', 'Tutorials: worked walkthrough of the behavioural track'),
  def('tutorial.system_design.walkthrough', TUTORIALS, 'Tutorials: System design walkthrough', 'Tutorials: worked walkthrough of the system-design track'),
  def('tutorial.coding.walkthrough', TUTORIALS, 'Tutorials: Coding walkthrough', 'Tutorials: worked walkthrough of the coding track'),
  def('tutorial.product.walkthrough', TUTORIALS, 'Tutorials: Product management walkthrough', 'Tutorials: worked walkthrough of the product track'),
  def(
    'tutorial.engineering_manager.walkthrough',
    TUTORIALS,
    'Tutorials: Engineering manager walkthrough',
    'Tutorials: worked walkthrough of the engineering-manager track',
  ),
  def('tutorial.full_loop.walkthrough', TUTORIALS, 'Tutorials: Full-loop / final round walkthrough', 'Tutorials: worked walkthrough of a full loop'),
  def('tutorial.consulting_case.walkthrough', TUTORIALS, 'Tutorials: Consulting case walkthrough', 'Tutorials: worked walkthrough of the consulting track'),
  def('tutorial.finance.walkthrough', TUTORIALS, 'Tutorials: Finance & banking walkthrough', 'Tutorials: worked walkthrough of the finance track'),
  def('tutorial.data_science.walkthrough', TUTORIALS, 'Tutorials: Data science walkthrough', 'Tutorials: worked walkthrough of the data-science track'),
  def('scorecard.classify', SCORECARDS, 'Scorecard: interview vs meeting classifier', 'Recaps: decides which scorecard a conversation gets'),
  def('scorecard.interview', SCORECARDS, 'Scorecard: interview review (scores + feedback)', 'Recaps: the scorecard of an interview'),
  def('scorecard.meeting', SCORECARDS, 'Scorecard: meeting summary + key points', 'Recaps: the scorecard of a meeting'),
  def('scorecard.digest', SCORECARDS, 'Scorecard: long-conversation section notes', 'Recaps: notes per section of a long conversation'),
];

// Quick-action key of a label: lower case, each run of other characters than a-z and 0-9 one
// "_", one leading and one trailing "_" dropped.
export function quickActionKey(label: string): string {
  return label
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_/, '')
    .replace(/_$/, '');
}

// The overridable prompts of the default quick actions.
export const QUICK_ACTION_DEFS: readonly PromptDef[] = DEFAULT_QUICK_ACTIONS.map((label) =>
  def(`quick_action.${quickActionKey(label)}`, LIVE, `Quick action: “${label}”`, 'Overlay: the quick-action button of that label', QUICK_ACTION_PROMPTS[label] ?? label),
);

const registry = new Map<string, PromptDef>([...PROMPT_DEFS, ...QUICK_ACTION_DEFS].map((d) => [d.key, d]));

// A feature that owns one of the catalogue's texts gives its built-in default here.
export function registerPromptDefault(key: string, text: string): void {
  const entry = registry.get(key);
  if (!entry) throw new Error(`Unknown prompt key: ${key}`);
  entry.default = text;
}

export function promptDef(key: string): PromptDef | undefined {
  return registry.get(key);
}

// Overrides in force, key -> replacement text.
export const PROMPT_OVERRIDES = new Map<string, string>();

// The text in force for `key`: a hosted override unless it is blank (used as it is, untrimmed),
// else the given default.
export function px(key: string, fallback: string): string {
  const override = PROMPT_OVERRIDES.get(key);
  if (typeof override === 'string' && override.trim() !== '') return override;
  return fallback;
}

// The template with each {name} whose value is given (neither null nor absent) replaced.
export function fillPrompt(template: string, values: Record<string, unknown>): string {
  return template.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
    const value = Object.prototype.hasOwnProperty.call(values, name) ? values[name] : undefined;
    return value === null || value === undefined ? whole : String(value);
  });
}

// Writes each text value over its key; keys missing from the map keep their earlier override.
export function applyOverrides(map: Record<string, unknown>): void {
  for (const [key, value] of Object.entries(map)) {
    if (typeof value === 'string') PROMPT_OVERRIDES.set(key, value);
  }
}

export function hydrateFromCache(): void {
  try {
    const text = safeLocalStorage.getItem(CACHE_KEY);
    if (text === null) return;
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) applyOverrides(parsed as Record<string, unknown>);
  } catch {
    // An unreadable cache leaves the built-in texts in force.
  }
}

export function writeCache(): void {
  safeLocalStorage.setItem(CACHE_KEY, JSON.stringify(Object.fromEntries(PROMPT_OVERRIDES)));
}

// The hosted table, read through the backend client. Tests hand in their own reader.
export type PromptRowReader = () => Promise<{ data: unknown; error: unknown }>;

const readHostedRows: PromptRowReader = async () => {
  const client = await getBackendClient();
  const { data, error } = await client.from('app_prompts').select('key, content');
  return { data, error };
};

let warmed = false;
let reader: PromptRowReader = readHostedRows;

export function setPromptRowReader(next: PromptRowReader | null): void {
  reader = next ?? readHostedRows;
}

// Loads the hosted overrides once per page (again when forced). A failed read leaves the page
// unwarmed so the next call tries again; nothing here ever throws.
export async function warmPrompts(force = false): Promise<void> {
  if (warmed && !force) return;
  try {
    const { data, error } = await reader();
    if (error || !Array.isArray(data)) return;
    const map: Record<string, string> = {};
    for (const row of data as unknown[]) {
      if (!row || typeof row !== 'object') continue;
      const { key, content } = row as { key?: unknown; content?: unknown };
      if (typeof key === 'string' && key !== '' && typeof content === 'string') map[key] = content;
    }
    applyOverrides(map);
    writeCache();
    warmed = true;
  } catch {
    // The texts in force stay.
  }
}

// For tests: forget the overrides and the warm-up.
export function resetPromptCatalogue(): void {
  PROMPT_OVERRIDES.clear();
  warmed = false;
  reader = readHostedRows;
}
