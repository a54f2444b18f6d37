// What an answer asks the model, and what a finished answer is. The transcript lane answers a
// heard turn under triage (the model may decide that nothing is worth saying); the chat lane
// answers a typed question or a quick action about the conversation, with the transcript as
// context and the web allowed.
import { buildTranscriptContext, toChatAnalysisHistory, toHistoryMessages, transcriptCitation, type Citation, type Message } from '../../data';
import {
  CHAT_ANALYSIS_SYSTEM_PROMPT,
  SCENARIO_PROMPTS,
  buildCopilotSystemPrompt,
  buildInterviewSystemPrompt,
  px,
  readTriage,
  stripTriageTags,
  type AIRequestOptions,
  type ScenarioKey,
  type TriageMode,
} from '../../ai';
import { looksLikeQuestion } from '../turns/filters';
import { buildLiveTurnContext } from '../turns/liveContext';
import { withoutTurnLines } from './messages';
import { resolveLiveScenario } from './scenario';

export type Lane = 'chat' | 'transcript';

const INTERVIEW_MAX_TOKENS = 1200;

export interface LaneQuestion {
  lane: Lane;
  text: string;
  speaker?: string;
  personaPrompt: string;
  messages: readonly Message[];
  conversationId: string;
  scenarioKey: ScenarioKey | null;
  triage: boolean;
  forced: boolean;
  turnParts?: number;
  // The user's answer-length setting (the interview prompt follows it).
  responseLength(): string;
}

export interface LaneRequest {
  // Everything but the images and the citations callback.
  options: Omit<AIRequestOptions, 'imagesBase64' | 'onCitations'>;
  // The citations shown before any are retrieved: the transcript itself, on the chat lane.
  citations: Citation[];
}

export function buildLaneRequest(q: LaneQuestion): LaneRequest {
  const { lane, text, speaker, personaPrompt, messages, conversationId } = q;
  const scenario = resolveLiveScenario({ detected: q.scenarioKey, personaPrompt, usePersona: true });
  const interview = lane === 'transcript' && !q.forced && scenario === 'interview_candidate';
  const systemPrompt =
    lane === 'chat'
      ? px('chat.analysis', CHAT_ANALYSIS_SYSTEM_PROMPT)
      : interview
        ? buildInterviewSystemPrompt(personaPrompt, q.responseLength(), q.triage)
        : buildCopilotSystemPrompt(personaPrompt, SCENARIO_PROMPTS[scenario]?.prompt ?? '', q.triage);
  const earlier = lane === 'transcript' ? withoutTurnLines(text, speaker ?? '', messages) : messages;
  const history = lane === 'chat' ? toChatAnalysisHistory([...messages], conversationId) : toHistoryMessages([...earlier]);
  const extraContext =
    lane === 'chat'
      ? buildTranscriptContext([...messages], conversationId) || undefined
      : buildLiveTurnContext({
          messages: earlier,
          conversationId,
          text,
          speaker,
          looksLikeQuestion: looksLikeQuestion(text),
          parts: q.turnParts ?? 1,
          forced: q.forced,
        });
  const baseCitation = lane === 'chat' ? transcriptCitation([...messages], conversationId) : null;
  return {
    options: {
      systemPrompt,
      history,
      userMessage: lane === 'transcript' ? `${speaker}: ${text}` : text,
      extraContext,
      useWeb: lane === 'chat',
      skipLengthWrapper: interview || undefined,
      maxTokens: interview ? INTERVIEW_MAX_TOKENS : undefined,
    },
    citations: baseCitation ? [baseCitation] : [],
  };
}

export interface FinalAnswer {
  body: string;
  triage: { mode: TriageMode; topic?: string } | null;
}

// What a stream that ended whole gives: the answer to store; 'skip' when triage found nothing
// worth saying (a skip, an empty body, or a stream that ended inside its tag); null when there
// is nothing to store.
export function finalAnswer(full: string, triage: boolean): FinalAnswer | 'skip' | null {
  if (!triage) {
    // Untriaged answers are read for tags all the same: a model that copies the live format
    // must not show "[SKIP]" or "[ANSWER: …]" as the reply.
    const body = stripTriageTags(full);
    return body.trim() === '' ? null : { body, triage: null };
  }
  if (full.trim() === '') return 'skip';
  const read = readTriage(full);
  if (read.status !== 'resolved' || read.mode === 'skip') return 'skip';
  const body = stripTriageTags(read.body);
  if (body.trim() === '') return 'skip';
  return { body, triage: { mode: read.mode, topic: read.topic } };
}
