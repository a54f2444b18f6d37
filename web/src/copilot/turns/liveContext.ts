// The context block that goes with each live turn to the model: the recent dialog with the
// latest turn marked, what was already said, and hints about the turn's shape.
import { isHeardTranscriptMessage, type Message } from '../../data';

export const MAX_LINE_CHARS = 320;
const MAX_TOPIC_LINE_CHARS = 160;
const DIALOG_LINES = 8;
const COVERED_ITEMS = 6;

export function clipLine(text: string, max = MAX_LINE_CHARS): string {
  const folded = text.replace(/\s+/g, ' ').trim();
  return folded.length > max ? `${folded.slice(0, max - 1)}…` : folded;
}

function speakerName(speaker: string | undefined): string {
  const s = (speaker ?? '').trim();
  return s === '' ? 'Speaker' : s;
}

function byTime(messages: readonly Message[]): Message[] {
  return [...messages].sort((a, b) => a.timestamp - b.timestamp);
}

function coveredTopic(message: Message): string {
  const topic = (message.triageTopic ?? '').trim();
  if (topic !== '') return topic;
  const line = message.content.split('\n').find((l) => l.trim() !== '') ?? '';
  return line.replace(/^[\s>*_#-]+/, '');
}

function coveredVerb(message: Message): string {
  switch (message.triageMode) {
    case 'note':
      return 'noted';
    case 'action':
      return 'flagged as an action';
    case 'ask':
      return 'asked';
    default:
      return 'answered';
  }
}

export interface LiveTurnContextInput {
  messages: readonly Message[];
  conversationId: string;
  text: string;
  speaker?: string;
  looksLikeQuestion: boolean;
  parts: number;
  // The user asked for an answer now: the model must answer, so nothing here offers it a skip
  // or speaks of tags.
  forced?: boolean;
}

export function buildLiveTurnContext(input: LiveTurnContextInput): string | undefined {
  const blocks: string[] = [];
  const sorted = byTime(input.messages);

  const turnText = clipLine(input.text);
  if (turnText !== '') {
    const dialog = sorted
      .filter((m) => isHeardTranscriptMessage(m, input.conversationId))
      .map((m) => ({ speaker: speakerName(m.speaker), content: clipLine(m.content) }))
      .filter((l) => l.content !== '')
      .slice(-DIALOG_LINES)
      .map((l) => `${l.speaker}: ${l.content}`);
    const latest = `${speakerName(input.speaker)}: ${turnText}`;
    if (dialog[dialog.length - 1] === latest) dialog.pop();
    blocks.push(
      [
        '--- RECENT DIALOG (context only; oldest first) ---',
        ...(dialog.length > 0 ? dialog : ['(nothing earlier)']),
        '--- LATEST TURN (judge THIS one) ---',
        latest,
        '--- End ---',
      ].join('\n'),
    );
  }

  const covered = sorted
    .filter((m) => m.role === 'assistant' && m.origin !== 'chat')
    .slice(-COVERED_ITEMS)
    .map((m) => `- (${coveredVerb(m)}) ${clipLine(coveredTopic(m), MAX_TOPIC_LINE_CHARS)}`);
  if (covered.length > 0) {
    blocks.push(
      [
        input.forced
          ? '--- ALREADY COVERED (you said these earlier; do not repeat them word for word) ---'
          : '--- ALREADY COVERED (you said these earlier, do NOT say them again; if your best output would restate one, output [SKIP]) ---',
        ...covered,
        '--- End ---',
      ].join('\n'),
    );
  }

  if (input.forced) {
    blocks.push('HINT: the user asked for an answer to the latest turn right now. Answer it directly, with no tag in front.');
  } else if (input.looksLikeQuestion) {
    blocks.push('HINT: the latest turn is phrased like a direct question. Verify it is aimed at the user before using [ANSWER].');
  }
  if (input.parts > 1) {
    blocks.push(`HINT: the latest turn was reassembled from ${input.parts} speech fragments, so treat it as one complete thought.`);
  }
  return blocks.length > 0 ? blocks.join('\n\n') : undefined;
}
