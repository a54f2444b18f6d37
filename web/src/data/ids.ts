// Identifiers of conversations, messages and AI requests.

export const CONVERSATION_ID_RANDOM_LENGTH = 9;
// The assistant reply to a turn takes the user message's millisecond plus this, so it sorts
// right after it.
export const MESSAGE_ID_OFFSET = 1;
// How long the live copilot waits after a change before it saves the open conversation.
export const CONVERSATION_SAVE_DEBOUNCE_MS = 500;

const SYSAUDIO_PREFIX = 'sysaudio_conv';

function randomPart(): string {
  return Math.random()
    .toString(36)
    .slice(2, 2 + CONVERSATION_ID_RANDOM_LENGTH);
}

export type ConversationKind = 'chat' | 'sysaudio';

export function generateConversationId(kind: ConversationKind | string = 'chat'): string {
  const ms = Date.now();
  return kind === 'sysaudio' ? `${SYSAUDIO_PREFIX}_${ms}_${randomPart()}` : `conv_${ms}_${randomPart()}`;
}

// A live-listening conversation.
export function isSysaudioConversation(id: string | null | undefined): boolean {
  return typeof id === 'string' && id.startsWith(SYSAUDIO_PREFIX);
}

// The millisecond last used per role. System audio and the microphone both produce "user"
// lines, often in the same millisecond: a millisecond already taken moves on to the next free
// one, so the ids of one page never repeat.
const lastMs = new Map<string, number>();

export function generateMessageId(role: string, ms: number = Date.now()): string {
  const wanted = Number.isFinite(ms) ? Math.floor(ms) : Date.now();
  const last = lastMs.get(role);
  const taken = last !== undefined && wanted <= last ? last + 1 : wanted;
  lastMs.set(role, taken);
  return `msg_${taken}_${role}`;
}

export function generateRequestId(): string {
  return `req_${Date.now()}_${randomPart()}`;
}
