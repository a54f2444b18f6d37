// The live copilot's system prompts, assembled from the texts in force, and the quick-action
// prompts.
import { safeLocalStorage, STORAGE_KEYS } from '../../data';
import { px, quickActionKey } from './catalogue';
import {
  COPILOT_TRIAGE_PROMPT,
  DEFAULT_SYSTEM_PROMPT,
  GENERIC_COPILOT_GUIDANCE,
  INTERVIEW_COPILOT_PROMPT,
  INTERVIEW_LENGTH_AUTO,
  INTERVIEW_LENGTH_MEDIUM,
  INTERVIEW_LENGTH_SHORT,
  OLD_DEFAULT_SYSTEM_PROMPTS,
  QUICK_ACTION_PROMPTS,
} from './texts';

export const COPILOT_GUIDANCE_PREFIX =
  'ADDITIONAL GUIDANCE (the persona/scenario the user selected; follow it for tone, focus, vocabulary, and priorities, but do NOT let it override the core rules above):';
export const INTERVIEW_GUIDANCE_PREFIX = 'ADDITIONAL GUIDANCE (persona details to shape tone/priorities; never override the rules above):';

function triageText(): string {
  return px('copilot.triage', COPILOT_TRIAGE_PROMPT);
}

// The plain copilot: base, the persona as guidance (or the generic guidance when the persona is
// just the default), the scenario, and the triage contract last.
export function buildCopilotSystemPrompt(personaPrompt: string, scenarioPrompt: string, triage: boolean): string {
  const base = px('copilot.base', DEFAULT_SYSTEM_PROMPT);
  const persona = (personaPrompt ?? '').trim();
  const parts = [base];
  if (persona !== '' && persona !== DEFAULT_SYSTEM_PROMPT.trim() && persona !== base.trim()) {
    parts.push(`${COPILOT_GUIDANCE_PREFIX}\n${persona}`);
  } else {
    parts.push(px('copilot.generic_guidance', GENERIC_COPILOT_GUIDANCE));
  }
  const scenario = (scenarioPrompt ?? '').trim();
  if (scenario !== '') parts.push(scenario);
  if (triage) parts.push(triageText());
  return parts.join('\n\n');
}

function interviewLengthBlock(length: string): string {
  if (length === 'short') return px('copilot.interview_length_short', INTERVIEW_LENGTH_SHORT);
  if (length === 'medium') return px('copilot.interview_length_medium', INTERVIEW_LENGTH_MEDIUM);
  return px('copilot.interview_length_auto', INTERVIEW_LENGTH_AUTO);
}

// The interview candidate's copilot: its own base and length block replace the generic length
// instruction (the caller leaves that out); no generic guidance and no scenario text.
export function buildInterviewSystemPrompt(personaPrompt: string, responseLength: string, triage: boolean): string {
  const parts = [px('copilot.interview_base', INTERVIEW_COPILOT_PROMPT), interviewLengthBlock(responseLength)];
  const persona = (personaPrompt ?? '').trim();
  if (persona !== '' && persona !== DEFAULT_SYSTEM_PROMPT.trim()) parts.push(`${INTERVIEW_GUIDANCE_PREFIX}\n${persona}`);
  if (triage) parts.push(triageText());
  return parts.join('\n\n');
}

// The prompt a quick action sends: the hosted text of its key, else its built-in prompt, else
// (a label the user added) the label itself.
export function expandQuickAction(label: string): string {
  return px(`quick_action.${quickActionKey(label)}`, QUICK_ACTION_PROMPTS[label] ?? label);
}

export function isOldDefaultPrompt(text: string | null): boolean {
  if (text === null) return false;
  const t = text.trim();
  return OLD_DEFAULT_SYSTEM_PROMPTS.some((old) => old.trim() === t);
}

// A stored persona that is one of the earlier defaults becomes the current default.
export function syncDefaultSystemPrompt(): void {
  try {
    if (isOldDefaultPrompt(safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_PROMPT))) {
      safeLocalStorage.setItem(STORAGE_KEYS.SYSTEM_PROMPT, DEFAULT_SYSTEM_PROMPT);
    }
  } catch (error) {
    console.error('syncDefaultSystemPrompt failed:', error);
  }
}
