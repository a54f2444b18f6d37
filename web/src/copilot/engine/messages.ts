// What the engine reads from and adds to the open conversation's messages (newest first in
// memory). Pure functions: no state, no clock of their own.
import type { TranscriptEntity } from '../../backend';
import { generateConversationTitle, generateMessageId, isHeardTranscriptMessage, type Citation, type Conversation, type Message, type MessageOrigin } from '../../data';
import type { TriageMode } from '../../ai';
import { joinFragments } from '../turns/aggregator';

const MAX_ENTITIES = 40;

function isHeard(m: Message): boolean {
  return m.role === 'user' && m.origin !== 'chat';
}

// The newest user message that is not a typed question (absent origin counts as heard).
export function newestHeardUser(messages: readonly Message[]): Message | undefined {
  return messages.find(isHeard);
}

// The heard user line with the latest timestamp.
export function latestHeardByTime(messages: readonly Message[]): Message | undefined {
  let best: Message | undefined;
  for (const m of messages) if (isHeard(m) && (!best || m.timestamp > best.timestamp)) best = m;
  return best;
}

// The newest heard lines (newest first) that make up `text`: one line, or the fragments of one
// turn joined as the aggregator joined them; null when `text` is not the conversation's newest
// heard speech.
function newestLinesOf(text: string, messages: readonly Message[]): Message[] | null {
  const target = text.trim();
  const lines: Message[] = [];
  const fragments: string[] = [];
  for (const m of messages) {
    if (!isHeard(m)) continue;
    lines.push(m);
    fragments.unshift(m.content);
    const joined = joinFragments(fragments);
    if (joined === target) return lines;
    if (joined.length > target.length) return null;
  }
  return null;
}

// Whether `text` is already in the conversation as its newest heard lines.
export function isAlreadyCommitted(text: string, messages: readonly Message[]): boolean {
  return text.trim() === '' || newestLinesOf(text, messages) !== null;
}

// The messages without the heard lines of `speaker`'s turn being answered: the request carries
// that turn as its latest message, and once is enough.
export function withoutTurnLines(text: string, speaker: string, messages: readonly Message[]): readonly Message[] {
  const lines = newestLinesOf(text, messages);
  if (!lines || text.trim() === '' || lines.some((m) => (m.speaker || 'Them') !== speaker)) return messages;
  const drop = new Set(lines);
  return messages.filter((m) => !drop.has(m));
}

// The length of everything the user messages hold: the background jobs' measure of growth.
export function userContentLength(messages: readonly Message[]): number {
  return messages.reduce((n, m) => (m.role === 'user' ? n + m.content.length : n), 0);
}

// The heard transcript the background jobs read: oldest first, plus the line last shown when it
// is not stored yet, cut to its last `n` characters.
export function heardTranscript(messages: readonly Message[], shown: string, n: number): string {
  const lines = [...messages]
    .reverse()
    .filter(isHeard)
    .map((m) => m.content);
  let text = lines.join('\n');
  if (shown && !isAlreadyCommitted(shown, messages)) text += `\n${shown}`;
  text = text.trim();
  return text.length > n ? text.slice(text.length - n) : text;
}

// The conversation with one heard line in front; an untitled conversation is named after it.
export function withHeardLine(conversation: Conversation, content: string, speaker: string, now: number): Conversation {
  const line: Message = { id: generateMessageId('user', now), role: 'user', content, timestamp: now, speaker, origin: 'transcript' };
  return {
    ...conversation,
    messages: [line, ...conversation.messages],
    updatedAt: now,
    title: conversation.title || generateConversationTitle(content),
  };
}

// The conversation with a typed question in front; an untitled conversation is named after it.
export function withChatQuestion(conversation: Conversation, content: string, displayLabel: string | undefined, now: number): Conversation {
  const question: Message = { id: generateMessageId('user', now), role: 'user', content, timestamp: now, origin: 'chat' };
  if (displayLabel) question.displayLabel = displayLabel;
  return { ...conversation, messages: [question, ...conversation.messages], updatedAt: now, title: conversation.title || content };
}

export interface StoredAnswer {
  lane: 'chat' | 'transcript';
  question: string;
  body: string;
  speaker?: string;
  displayLabel?: string;
  citations: Citation[];
  // The question is in the conversation already (a heard line, or the chat lane's question).
  skipUserCommit: boolean;
  triage: { mode: TriageMode; topic?: string } | null;
}

// The conversation with an answer (and, on the transcript lane, its question when it is not
// there yet) in front; null when the transcript lane's newest pair already says exactly this.
export function withAnswer(conversation: Conversation, answer: StoredAnswer, t: number): Conversation | null {
  const origin: MessageOrigin = answer.lane === 'transcript' ? 'transcript' : 'chat';
  const messages = conversation.messages;
  const newestUser = messages.find((m) => m.role === 'user');
  const newestAssistant = messages.find((m) => m.role === 'assistant');
  const userMatches = newestUser?.content === answer.question && (newestUser.origin ?? 'transcript') === origin;
  if (
    answer.lane === 'transcript' &&
    (userMatches || answer.skipUserCommit) &&
    newestAssistant?.content === answer.body &&
    (newestAssistant.origin ?? 'transcript') === origin
  ) {
    return null;
  }
  const added: Message[] = [];
  if (answer.lane === 'transcript' && !answer.skipUserCommit && !userMatches) {
    const user: Message = { id: generateMessageId('user', t), role: 'user', content: answer.question, timestamp: t, origin };
    if (answer.speaker) user.speaker = answer.speaker;
    if (answer.displayLabel) user.displayLabel = answer.displayLabel;
    added.push(user);
  }
  const reply: Message = { id: generateMessageId('assistant', t + 1), role: 'assistant', content: answer.body, timestamp: t + 1, origin };
  if (answer.citations.length > 0) reply.citations = answer.citations;
  if (answer.triage) {
    reply.triageMode = answer.triage.mode;
    if (answer.triage.topic) reply.triageTopic = answer.triage.topic;
  }
  added.unshift(reply);
  return { ...conversation, messages: [...added, ...messages], updatedAt: t, title: conversation.title || answer.question };
}

// The mentions with the new ones added: values trimmed, distinct regardless of case, the last
// 40 kept.
export function mergeEntities(present: readonly TranscriptEntity[], found: readonly TranscriptEntity[]): TranscriptEntity[] {
  const list = [...present];
  const seen = new Set(list.map((e) => e.value.trim().toLowerCase()));
  for (const entity of found) {
    if (!entity || typeof entity.value !== 'string') continue;
    const value = entity.value.trim();
    const key = value.toLowerCase();
    if (key === '' || seen.has(key)) continue;
    seen.add(key);
    list.push({ label: typeof entity.label === 'string' ? entity.label : '', value });
  }
  return list.slice(-MAX_ENTITIES);
}

// A stored conversation as the engine holds it once opened: newest first, with the newest heard
// line and the newest transcript answer shown again.
export function openedConversation(stored: Conversation) {
  const messages = [...stored.messages].reverse();
  const heard = messages.find((m) => isHeardTranscriptMessage(m, stored.id));
  const answer = messages.find((m) => m.role === 'assistant' && m.origin !== 'chat');
  return {
    conversation: { ...stored, messages },
    lastTranscription: heard?.content ?? '',
    lastSpeaker: heard?.speaker ?? '',
    lastAIResponse: answer?.content ?? '',
    lastTriageMode: answer?.triageMode,
    lastTriageTopic: answer?.triageTopic,
  };
}
