// "Improve with AI" in the guided profile dialog: the model rewrites the notes into a compact,
// first-person profile. Failures come back as a text to show; the notes stay as they were.
import { collectAIText, isPipelineError, streamAIText, type AITextStream } from './aiText';

export const POLISH_SYSTEM_PROMPT =
  'You clean up personal profile notes into concise, factual, first-person context for an AI assistant. Reply with only the rewritten profile text, no commentary.';

export const ADD_DETAILS_FIRST = 'Add a few details first, then I can polish them.';
export const EMPTY_POLISH = 'The model returned an empty response. Try again.';
export const POLISH_FAILED = 'Failed to polish the profile.';

export function polishUserMessage(notes: string): string {
  return (
    'Rewrite the notes below into a clean, first-person profile the assistant will keep as permanent context about the user. Keep every concrete fact. Be compact (no more than ~120 words), plain sentences or short lines, no headings, no markdown, no preamble. Do not invent anything.\n\n' +
    `Notes:\n${notes}`
  );
}

export type PolishResult = { ok: true; text: string } | { ok: false; error: string };

export async function polishProfile(notes: string, stream: AITextStream = streamAIText): Promise<PolishResult> {
  const text = notes.trim();
  if (!text) return { ok: false, error: ADD_DETAILS_FIRST };
  try {
    const reply = await collectAIText({ systemPrompt: POLISH_SYSTEM_PROMPT, userMessage: polishUserMessage(text) }, stream);
    if (!reply) return { ok: false, error: EMPTY_POLISH };
    if (isPipelineError(reply)) return { ok: false, error: reply };
    return { ok: true, text: reply };
  } catch (error) {
    return { ok: false, error: error instanceof Error && error.message ? error.message : POLISH_FAILED };
  }
}
