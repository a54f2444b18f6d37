// A finished session in the conversation history: the questions and answers as messages, then
// the assessment, so the recaps and chat history find it like any other conversation.
import { createConversation, saveConversation, type Conversation, type Message } from '../../data';
import type { InterviewTemplate } from '../templates/templates';
import { formatAssessmentAsMarkdown } from './assessmentFormat';
import type { InterviewAssessment, PracticeTurn } from '../results/types';

export const CONVERSATION_TITLE_PREFIX = 'Interview Practice: ';
export const ASSESSMENT_LABEL = 'Interview assessment';

function randomBase36(n: number): string {
  let out = '';
  while (out.length < n) out += Math.random().toString(36).slice(2);
  return out.slice(0, n);
}

export function newPracticeSessionId(now = Date.now()): string {
  return `interview-${now.toString(36)}-${randomBase36(5)}`;
}

export interface PersistInput {
  template: Pick<InterviewTemplate, 'title'>;
  turns: readonly PracticeTurn[];
  assessment: InterviewAssessment | null;
  conversationId: string;
  // The assessment time (default now).
  at?: number;
}

export function practiceConversation({ template, turns, assessment, conversationId, at = Date.now() }: PersistInput): Conversation {
  const messages: Message[] = [];
  turns.forEach((turn) => {
    const q = messages.length;
    messages.push({ id: `${conversationId}-q-${q}`, role: 'assistant', content: turn.question, timestamp: at + q, speaker: 'Interviewer', origin: 'chat' });
    const a = messages.length;
    messages.push({ id: `${conversationId}-a-${a}`, role: 'user', content: turn.answer, timestamp: at + a, speaker: 'You', origin: 'chat' });
  });
  if (assessment) {
    messages.push({
      id: `${conversationId}-assessment`,
      role: 'assistant',
      content: formatAssessmentAsMarkdown(assessment),
      timestamp: at + messages.length,
      displayLabel: ASSESSMENT_LABEL,
      origin: 'chat',
    });
  }
  return { id: conversationId, title: `${CONVERSATION_TITLE_PREFIX}${template.title}`, messages, createdAt: at, updatedAt: at };
}

export async function persistPracticeSession(input: PersistInput): Promise<Conversation> {
  const conversation = practiceConversation(input);
  try {
    return await createConversation(conversation);
  } catch {
    return saveConversation(conversation);
  }
}
