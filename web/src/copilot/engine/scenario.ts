// Which kind of conversation the copilot is in: from the persona the user chose, or detected
// from what was said.
import { fetchAIResponse, isPipelineError, normalizeScenario, SCENARIO_KEYS, type ScenarioKey } from '../../ai';
import { SAMPLE_SYSTEM_PROMPTS } from '../../personas';

export interface PersonaTemplateRef {
  id: string;
  prompt: string;
}

const TEMPLATE_SCENARIOS: Readonly<Record<string, ScenarioKey>> = {
  'coding-interview': 'interview_candidate',
  'job-interview': 'interview_candidate',
  'meeting-assistant': 'meeting',
  'customer-support': 'support',
  negotiation: 'negotiation',
};

// A persona made from one of the persona templates (`known`) has that template's scenario.
export function inferScenarioFromPersona(prompt: string | null | undefined, known: readonly PersonaTemplateRef[] = SAMPLE_SYSTEM_PROMPTS): ScenarioKey | null {
  const trimmed = (prompt ?? '').trim();
  if (trimmed === '') return null;
  const template = known.find((t) => t.prompt.trim() === trimmed);
  if (template) return TEMPLATE_SCENARIOS[template.id] ?? null;
  const p = trimmed.toLowerCase();
  if (['coding interview', 'job interview', 'interview coach', 'technical interview'].some((w) => p.includes(w))) return 'interview_candidate';
  if (p.includes('negotiat')) return 'negotiation';
  if (p.includes('customer support') || p.includes('support assistant')) return 'support';
  if (p.includes('meeting assistant') || p.includes('action items')) return 'meeting';
  if (p.includes('lecture') || p.includes('presentation')) return 'lecture';
  return null;
}

// A detected scenario other than "generic" wins, then the persona's, then whatever was detected.
export function resolveLiveScenario({ detected, personaPrompt, usePersona }: { detected: ScenarioKey | null; personaPrompt: string; usePersona: boolean }): ScenarioKey {
  if (detected && detected !== 'generic') return detected;
  const fromPersona = usePersona ? inferScenarioFromPersona(personaPrompt) : null;
  return fromPersona ?? detected ?? 'generic';
}

export function isInterviewCandidateScenario(key: string | null | undefined): boolean {
  return key === 'interview_candidate';
}

async function collect(stream: AsyncIterable<string>): Promise<string> {
  let text = '';
  for await (const piece of stream) text += piece;
  return text;
}

function tail(text: string, n: number): string {
  const t = text.trim();
  return t.length > n ? t.slice(t.length - n) : t;
}

export async function detectScenario({ transcript }: { transcript: string }): Promise<ScenarioKey | null> {
  const text = tail(transcript, 3000);
  if (text.length < 40) return null;
  try {
    const reply = await collect(
      fetchAIResponse({
        systemPrompt: `Classify the conversation into exactly one of these keys: ${SCENARIO_KEYS.join(', ')}. Use interview_candidate when the listener is being interviewed, interview_interviewer when they are the interviewer. Reply with ONLY the key, nothing else.`,
        userMessage: `Transcript:\n${text}`,
      }),
    );
    const trimmed = reply.trim();
    return trimmed === '' ? null : normalizeScenario(trimmed);
  } catch {
    return null;
  }
}

const TITLE_PROMPT = `Name the topic of this conversation in 3-6 words, in Title Case. Reply with the title only: no quotes, no trailing punctuation, no emojis. Never echo a sentence from the conversation, and never begin with words like 'Discussing', 'Talking About' or 'I will'.
Examples of good titles:
Q3 Marketing Budget Review
Senior Backend Engineer Interview
Kitchen Renovation Quote
Onboarding Flow Redesign`;

const TITLE_WORDS = 6;
const TITLE_CHARS = 48;

// A short title for a live conversation from the model's reply, or null when the reply is
// unusable. A title is one line: of a longer reply only its first line counts, without list
// marks, check marks or quotes; a title longer than six words or 48 characters is cut and ends
// in an ellipsis, so it never passes for the whole of what the model said.
export function cleanConversationLabel(reply: string): string | null {
  const trimmed = reply.trim();
  if (trimmed === '' || isPipelineError(trimmed)) return null;
  const line = trimmed.split('\n').find((l) => l.trim() !== '') ?? '';
  const stripped = line
    .replace(/^(?:[^\p{L}\p{N}]+|\d+[.)](?=\s))+/u, '')
    .replace(/["“”„`]/g, '')
    .replace(/[\s'‘’.*:;,]+$/u, '');
  const words = stripped.split(/\s+/).filter((w) => w !== '');
  const label = words.slice(0, TITLE_WORDS).join(' ');
  if (label === '') return null;
  if (words.length <= TITLE_WORDS && label.length <= TITLE_CHARS) return label;
  return `${label.slice(0, TITLE_CHARS - 1).replace(/[\s,;:.\-–—]+$/u, '')}…`;
}

export async function generateConversationLabel({ transcript }: { transcript: string }): Promise<string | null> {
  const text = tail(transcript, 3000);
  if (text.length < 40) return null;
  try {
    const reply = await collect(fetchAIResponse({ systemPrompt: TITLE_PROMPT, userMessage: `Conversation so far:\n${text}` }));
    return cleanConversationLabel(reply);
  } catch {
    return null;
  }
}
