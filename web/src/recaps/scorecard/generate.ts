// Building a review: the kind (forced, practice, or asked of the model), the source text (the
// whole transcript, or notes of its sections when it is too long for one request), the grading
// call and the reading of its answer.
import { fetchAIResponse, isPipelineError, parseJsonFromLLM } from '../../ai';
import { abortError, isAbortError } from '../../bridge';
import type { Conversation } from '../../data';
import { chunkTranscriptLines, digestSectionMessage, digestedSource, enoughNotes } from './digest';
import { normalizeInterview, normalizeMeeting } from './normalize';
import { classifyPrompt, digestPrompt, interviewPrompt, meetingPrompt, registerScorecardPrompts } from './prompts';
import { buildScorecardTranscript, isInterviewPracticeConversation } from './transcript';
import { CLASSIFY_MAX_TOKENS, DIGEST_MAX_TOKENS, GRADE_MAX_TOKENS, SINGLE_CALL_MAX_CHARS, ScorecardError, type Scorecard, type ScorecardKind } from './types';

export const NOTHING_TO_REVIEW = "There's nothing in this conversation to review.";
export const UNREADABLE_REVIEW = "Couldn't read the review that came back. Try generating it again.";
export const NOT_A_SCORECARD = "The model didn't return a scorecard.";
export const NOT_ENOUGH_SECTIONS = "Couldn't read enough of this conversation to review it properly. Try generating it again.";
const LONG_CONVERSATION_NOTE =
  'This conversation was long, so it was read in sections and these are the notes from every section, in order. They cover the conversation end to end; treat them as the full record. Every quote in them is verbatim, so quote from them directly.';

export interface GenerateOptions {
  conversation: Pick<Conversation, 'id' | 'title' | 'messages'>;
  forceKind?: ScorecardKind;
  signal?: AbortSignal;
}

const CANCELLED = 'The review was cancelled.';

// One structured chat call without retrieval or web search; the whole streamed text, trimmed.
async function ask(systemPrompt: string, userMessage: string, maxTokens: number, signal?: AbortSignal): Promise<string> {
  let text = '';
  for await (const piece of fetchAIResponse({ systemPrompt, userMessage, structured: true, maxTokens, signal })) {
    text += piece;
  }
  if (signal?.aborted) throw abortError(CANCELLED);
  text = text.trim();
  if (isPipelineError(text)) throw new Error(text);
  return text;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

async function classify(transcriptText: string, signal?: AbortSignal): Promise<ScorecardKind> {
  try {
    const parsed = parseJsonFromLLM(await ask(classifyPrompt(), transcriptText, CLASSIFY_MAX_TOKENS, signal));
    const kind = isObject(parsed) && typeof parsed.kind === 'string' ? parsed.kind.trim().toLowerCase() : '';
    return kind === 'interview' ? 'interview' : 'meeting';
  } catch (reason) {
    if (signal?.aborted || isAbortError(reason)) throw reason;
    return 'meeting';
  }
}

async function digest(lines: Parameters<typeof chunkTranscriptLines>[0], signal?: AbortSignal): Promise<string> {
  const chunks = chunkTranscriptLines(lines);
  const notes = await Promise.all(
    chunks.map(async (chunk, i) => {
      try {
        const parsed = parseJsonFromLLM(await ask(digestPrompt(), digestSectionMessage(chunk, i, chunks.length), DIGEST_MAX_TOKENS, signal));
        return isObject(parsed) ? JSON.stringify(parsed, null, 1) : null;
      } catch (reason) {
        if (signal?.aborted || isAbortError(reason)) throw reason;
        console.warn('Scorecard section notes failed:', reason);
        return null;
      }
    }),
  );
  if (signal?.aborted) throw abortError(CANCELLED);
  const kept = notes.filter((n): n is string => n !== null);
  if (!enoughNotes(kept.length, chunks.length)) throw new ScorecardError(NOT_ENOUGH_SECTIONS);
  return digestedSource(kept);
}

export async function generateScorecard({ conversation, forceKind, signal }: GenerateOptions): Promise<{ scorecard: Scorecard }> {
  registerScorecardPrompts();
  const transcript = buildScorecardTranscript(conversation);
  if (transcript.text === '') throw new ScorecardError(NOTHING_TO_REVIEW);
  const kind = forceKind ?? (isInterviewPracticeConversation(conversation) ? 'interview' : await classify(transcript.text, signal));

  const title = (conversation.title ?? '').trim();
  const titlePart = title ? [`Conversation title: ${title}`] : [];
  const source =
    transcript.text.length <= SINGLE_CALL_MAX_CHARS
      ? [...titlePart, '--- Transcript (line numbers are for your reference only; do not include them in quotes) ---', transcript.text, '--- End transcript ---'].join(
          '\n\n',
        )
      : [...titlePart, LONG_CONVERSATION_NOTE, await digest(transcript.lines, signal)].join('\n\n');

  const answer = await ask(kind === 'interview' ? interviewPrompt() : meetingPrompt(), source, GRADE_MAX_TOKENS, signal);
  const parsed = parseJsonFromLLM(answer);
  if (parsed === null || parsed === undefined) throw new ScorecardError(UNREADABLE_REVIEW);
  if (!isObject(parsed)) throw new ScorecardError(NOT_A_SCORECARD);
  return { scorecard: kind === 'interview' ? normalizeInterview(parsed) : normalizeMeeting(parsed) };
}
