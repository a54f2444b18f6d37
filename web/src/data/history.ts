// Pure builders over stored messages: their metadata column, the row mapping, and the texts the
// AI requests are made of (chat history, transcript context, the transcript citation). The
// conversation id decides the live-listening rules: in a "sysaudio_conv" conversation, old
// messages stored before origins existed are read as heard lines and copilot answers.
import { isSysaudioConversation } from './ids';
import type { AttachedFile, Citation, HistoryMessage, Message, MessageOrigin, MessageRole, TriageMode } from './types';

const ORIGINS: readonly MessageOrigin[] = ['transcript', 'chat'];
const TRIAGE_MODES: readonly TriageMode[] = ['answer', 'note', 'action', 'ask'];

type Meta = Pick<Message, 'speaker' | 'origin' | 'displayLabel' | 'citations' | 'triageMode' | 'triageTopic'>;

function nonEmpty(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

// The metadata fields that are present and non-empty, as JSON text; null when there are none.
export function serializeMessageMeta(message: Partial<Message>): string | null {
  const meta: Meta = {};
  if (nonEmpty(message.speaker)) meta.speaker = message.speaker;
  if (nonEmpty(message.origin)) meta.origin = message.origin;
  if (nonEmpty(message.displayLabel)) meta.displayLabel = message.displayLabel;
  if (Array.isArray(message.citations) && message.citations.length > 0) meta.citations = message.citations;
  if (nonEmpty(message.triageMode)) meta.triageMode = message.triageMode;
  if (nonEmpty(message.triageTopic)) meta.triageTopic = message.triageTopic;
  return Object.keys(meta).length > 0 ? JSON.stringify(meta) : null;
}

// The message with the non-empty fields of `metaText` copied over it; text that does not parse
// (or is no object) leaves it as it is.
export function applyMessageMeta<M extends Partial<Message>>(message: M, metaText: unknown): M {
  if (typeof metaText !== 'string' || metaText.length === 0) return message;
  let meta: unknown;
  try {
    meta = JSON.parse(metaText);
  } catch {
    return message;
  }
  if (!meta || typeof meta !== 'object' || Array.isArray(meta)) return message;
  const m = meta as Record<string, unknown>;
  const out: M = { ...message };
  if (nonEmpty(m.speaker)) out.speaker = m.speaker;
  if (nonEmpty(m.origin) && (ORIGINS as readonly string[]).includes(m.origin)) out.origin = m.origin as MessageOrigin;
  if (nonEmpty(m.displayLabel)) out.displayLabel = m.displayLabel;
  if (Array.isArray(m.citations) && m.citations.length > 0) out.citations = m.citations as Citation[];
  if (nonEmpty(m.triageMode) && (TRIAGE_MODES as readonly string[]).includes(m.triageMode)) out.triageMode = m.triageMode as TriageMode;
  if (nonEmpty(m.triageTopic)) out.triageTopic = m.triageTopic;
  return out;
}

function parseAttachedFiles(raw: unknown): AttachedFile[] | undefined {
  if (raw === null || raw === undefined || raw === '') return undefined;
  try {
    const parsed: unknown = typeof raw === 'string' ? JSON.parse(raw) : raw;
    if (Array.isArray(parsed)) return parsed as AttachedFile[];
    console.error('Failed to parse JSON:', new Error('attached files are not a list'));
  } catch (reason) {
    console.error('Failed to parse JSON:', reason);
  }
  return undefined;
}

// A `messages` row as a `Message`.
export function mapDbMessage(row: Record<string, unknown>, conversationId: string): Message {
  const message: Message = {
    id: String(row.id),
    role: row.role as MessageRole,
    content: typeof row.content === 'string' ? row.content : String(row.content ?? ''),
    timestamp: Number(row.timestamp),
  };
  const files = parseAttachedFiles(row.attached_files);
  if (files) message.attachedFiles = files;
  const withMeta = applyMessageMeta(message, row.meta);
  return withInferredOrigins([withMeta], conversationId)[0] ?? withMeta;
}

// Live-listening conversations stored before origins existed: their user lines without a
// display label were heard, those with one were typed, and their answers came from the copilot.
export function withInferredOrigins<M extends Partial<Message>>(messages: M[], conversationId: string): M[] {
  if (!isSysaudioConversation(conversationId)) return messages;
  return messages.map((m) => {
    if (m.origin) return m;
    if (m.role === 'user') return { ...m, origin: nonEmpty(m.displayLabel) ? 'chat' : 'transcript' };
    if (m.role === 'assistant') return { ...m, origin: 'transcript' };
    return m;
  });
}

export function isHeardTranscriptMessage(message: Partial<Message>, conversationId: string): boolean {
  if (message.role !== 'user' || message.origin === 'chat') return false;
  if (message.origin === 'transcript') return true;
  return isSysaudioConversation(conversationId) && !nonEmpty(message.displayLabel);
}

function byTime<M extends Partial<Message>>(messages: readonly M[]): M[] {
  return [...messages].sort((a, b) => (a.timestamp ?? 0) - (b.timestamp ?? 0));
}

function heardLines(messages: readonly Partial<Message>[], conversationId: string) {
  return byTime(messages)
    .filter((m) => isHeardTranscriptMessage(m, conversationId))
    .map((m) => ({ speaker: (m.speaker ?? '').trim(), content: (m.content ?? '').trim() }));
}

export const TRANSCRIPT_CONTEXT_HEADER = '--- Conversation transcript (ground answers in this; attribute speakers) ---';
export const TRANSCRIPT_CONTEXT_FOOTER = '--- End transcript ---';

export function buildTranscriptContext(messages: readonly Partial<Message>[], conversationId: string): string {
  const lines = heardLines(messages, conversationId)
    .filter((l) => l.content.length > 0)
    .map((l) => `${l.speaker || 'Speaker'}: ${l.content}`);
  if (lines.length === 0) return '';
  return [TRANSCRIPT_CONTEXT_HEADER, lines.join('\n'), TRANSCRIPT_CONTEXT_FOOTER].join('\n');
}

const TRIAGE_LABELS: Record<string, string> = { note: 'Note', action: 'Action', ask: 'Questions to ask' };

// One message as the text the model reads in the chat history.
export function formatMessageForHistory(message: Partial<Message>): string {
  const content = message.content ?? '';
  const origin = message.origin ?? 'transcript';
  if (message.role === 'user') {
    if (origin === 'chat') {
      const label = (message.displayLabel ?? '').trim();
      if (label && label !== content.trim()) return `[Chat question: ${label}]\n${content}`;
      return `[Chat question]\n${content}`;
    }
    const speaker = (message.speaker ?? '').trim();
    return speaker ? `[Heard | ${speaker}]: ${content}` : `[Heard]: ${content}`;
  }
  if (message.role === 'assistant') {
    if (origin === 'chat') return content;
    const label = TRIAGE_LABELS[message.triageMode ?? ''] ?? 'Suggested reply';
    const topic = (message.triageTopic ?? '').trim();
    return `${topic ? `[${label}: ${topic}]` : `[${label}]`}\n${content}`;
  }
  return content;
}

export function toHistoryMessages(messages: readonly Partial<Message>[]): HistoryMessage[] {
  return byTime(messages)
    .filter((m) => m.role === 'user' || m.role === 'assistant')
    .map((m) => ({ role: m.role as 'user' | 'assistant', content: formatMessageForHistory(m) }));
}

// The history for a chat about a conversation. Once any message carries an origin, only the chat
// lane goes here: the transcript reaches the model through `buildTranscriptContext` instead.
export function toChatAnalysisHistory(messages: readonly Partial<Message>[], conversationId: string): HistoryMessage[] {
  const withOrigins = withInferredOrigins([...messages], conversationId);
  if (!withOrigins.some((m) => m.origin)) return toHistoryMessages(withOrigins);
  return toHistoryMessages(withOrigins.filter((m) => m.origin === 'chat'));
}

export function transcriptCitation(messages: readonly Partial<Message>[], conversationId: string): Citation | null {
  const lines = heardLines(messages, conversationId);
  if (lines.length === 0) return null;
  const speakers: string[] = [];
  for (const l of lines) if (l.speaker && !speakers.includes(l.speaker)) speakers.push(l.speaker);
  let snippet = `${lines.length} ${lines.length === 1 ? 'line' : 'lines'}`;
  if (speakers.length > 0) snippet += ` · ${speakers.join(', ')}`;
  return { n: -1, type: 'transcript', title: 'Conversation transcript', snippet };
}
