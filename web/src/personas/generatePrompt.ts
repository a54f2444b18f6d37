// "Generate with AI": the model writes a persona from a short description. Its reply is read
// leniently: fenced, wrapped in chatter or not JSON at all, something usable comes out of it.
import { collectAIText, isPipelineError, streamAIText, type AITextStream } from './aiText';

export const GENERATE_SYSTEM_PROMPT =
  'You are an expert prompt engineer. You write clear, effective system prompts. Reply with only a compact JSON object and nothing else.';

export const CUSTOM_PROMPT_NAME = 'Custom Prompt';
export const DESCRIBE_FIRST = 'Please describe what you want';
export const EMPTY_GENERATION = 'The model returned an empty response. Please try again.';
export const GENERATION_FAILED = 'Failed to generate prompt';

export function generateUserMessage(description: string): string {
  return (
    'Write a single, high-quality system prompt for an AI assistant based on this description:\n\n' +
    `"${description.trim()}"\n\n` +
    'Respond with ONLY a raw JSON object (no markdown, no code fences, no commentary) exactly like this:\n' +
    '{"prompt_name": "<a short 3-5 word title>", "system_prompt": "<the full system prompt as one string>"}'
  );
}

export interface GeneratedPrompt {
  name: string;
  prompt: string;
}

// The name and text in a reply of the form asked for, or null when it holds no usable JSON.
export function parseGeneratedJson(reply: string): GeneratedPrompt | null {
  const unfenced = reply.replace(/```(?:json)?/gi, '').trim();
  const start = unfenced.indexOf('{');
  const end = unfenced.lastIndexOf('}');
  if (start < 0 || end <= start) return null;
  let value: unknown;
  try {
    value = JSON.parse(unfenced.slice(start, end + 1));
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const { system_prompt: prompt, prompt_name: name } = value as Record<string, unknown>;
  if (typeof prompt !== 'string' || !prompt.trim()) return null;
  return { name: typeof name === 'string' && name.trim() ? name.trim() : CUSTOM_PROMPT_NAME, prompt };
}

// The first four words of the description, the name of a persona whose reply was plain text.
export function nameFromDescription(description: string): string {
  const words = description.trim().split(/\s+/).filter(Boolean).slice(0, 4);
  return words.length ? words.join(' ') : CUSTOM_PROMPT_NAME;
}

export type GenerationResult = { ok: true; name: string; prompt: string } | { ok: false; error: string };

// What the dialog shows for a trimmed reply: the persona it yields, or the error text.
export function readGeneratedReply(reply: string, description: string): GenerationResult {
  if (!reply) return { ok: false, error: EMPTY_GENERATION };
  if (isPipelineError(reply)) return { ok: false, error: reply };
  const parsed = parseGeneratedJson(reply);
  if (parsed) return { ok: true, ...parsed };
  return { ok: true, name: nameFromDescription(description), prompt: reply };
}

export async function generateSystemPrompt(description: string, stream: AITextStream = streamAIText, signal?: AbortSignal): Promise<GenerationResult> {
  if (!description.trim()) return { ok: false, error: DESCRIBE_FIRST };
  try {
    const reply = await collectAIText({ systemPrompt: GENERATE_SYSTEM_PROMPT, userMessage: generateUserMessage(description), signal }, stream);
    return readGeneratedReply(reply, description);
  } catch (error) {
    console.error('Error generating system prompt:', error);
    return { ok: false, error: error instanceof Error && error.message ? error.message : GENERATION_FAILED };
  }
}
