// The transcript a review reads: the spoken lines of a conversation, numbered, with their
// speakers, and whether there is enough of it to grade.
import { isHeardTranscriptMessage, type Conversation, type Message } from '../../data';
import { ASSESSMENT_LABEL, MIN_WORDS_TO_GRADE } from './types';

export interface TranscriptLine {
  index: number;
  messageId: string;
  speaker: string;
  text: string;
  timestamp: number;
}

export interface ScorecardTranscript {
  lines: TranscriptLine[];
  text: string;
  wordCount: number;
}

type ConversationLike = Pick<Conversation, 'id' | 'title' | 'messages'>;

export function isInterviewPracticeConversation(conversation: Pick<Conversation, 'id' | 'title'>): boolean {
  return conversation.id.startsWith('interview-') || (conversation.title ?? '').trim().toLowerCase().startsWith('interview practice:');
}

export function fingerprintConversation(conversation: Pick<Conversation, 'messages' | 'updatedAt'>): string {
  return `${conversation.messages.length}:${conversation.updatedAt}`;
}

export function renderLine(line: TranscriptLine): string {
  return `[${line.index}] ${line.speaker}: ${line.text}`;
}

function isGeneratedReport(m: Message): boolean {
  return (m.displayLabel ?? '').trim().toLowerCase() === ASSESSMENT_LABEL;
}

function speakerOf(m: Message, practice: boolean): string {
  const speaker = (m.speaker ?? '').trim();
  if (speaker !== '') return speaker;
  if (m.role === 'user') return 'You';
  return practice ? 'Interviewer' : 'Them';
}

// Words of a text whose white space is already folded to single spaces and trimmed.
function countWords(text: string): number {
  if (text === '') return 0;
  let n = 1;
  for (let i = text.indexOf(' '); i >= 0; i = text.indexOf(' ', i + 1)) n++;
  return n;
}

export function buildScorecardTranscript(conversation: ConversationLike): ScorecardTranscript {
  const spoken = [...conversation.messages]
    .sort((a, b) => a.timestamp - b.timestamp)
    .filter((m) => m.role !== 'system' && (m.content ?? '').trim() !== '' && !isGeneratedReport(m));
  const practice = isInterviewPracticeConversation(conversation);
  let kept = spoken;
  if (!practice) {
    const heard = spoken.filter((m) => isHeardTranscriptMessage(m, conversation.id));
    if (heard.length > 0) kept = heard;
  }
  const lines = kept.map((m, i) => ({
    index: i + 1,
    messageId: m.id,
    speaker: speakerOf(m, practice),
    text: m.content.trim().replace(/\s+/g, ' '),
    timestamp: m.timestamp,
  }));
  let wordCount = 0;
  for (const l of lines) wordCount += countWords(l.text);
  return { lines, text: lines.map(renderLine).join('\n'), wordCount };
}

export function canGrade(transcript: ScorecardTranscript): boolean {
  return transcript.lines.length >= 2 && transcript.wordCount >= MIN_WORDS_TO_GRADE;
}
