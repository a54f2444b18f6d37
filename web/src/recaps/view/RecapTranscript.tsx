// The transcript view of a recap: every message in order under its day, with its time and a copy
// button; answers with their sources.
import dayjs from 'dayjs';
import { memo } from 'react';
import type { Message } from '../../data';
import { Markdown } from '../../ui';
import { CopyButton } from '../common/CopyButton';
import { ContextUsed } from '../scorecard/ContextUsed';
import { transcriptItems } from './viewLogic';
import styles from './view.module.css';

const MessageItem = memo(function MessageItem({ message, typing }: { message: Message; typing: boolean }) {
  const assistant = message.role === 'assistant';
  return (
    <article className={`${styles.message} ${assistant ? styles.assistant : styles.user}`} data-message-id={message.id} data-role={message.role}>
      <header className={styles.messageHead}>
        <span className={styles.who}>{assistant ? 'AI' : message.speaker || 'You'}</span>
        <span className={styles.muted}>{dayjs(message.timestamp).format('hh:mm A')}</span>
        <CopyButton content={message.content} title="Copy message" />
      </header>
      {assistant ? (
        <>
          <Markdown citations={message.citations} isStreaming={typing}>
            {message.content}
          </Markdown>
          {typing && <span className={styles.typing} data-testid="typing-mark" aria-label="Answering" />}
          <ContextUsed citations={message.citations} />
        </>
      ) : (
        <Markdown>{message.content}</Markdown>
      )}
    </article>
  );
});

export function RecapTranscript({ messages, streaming }: { messages: readonly Message[]; streaming: boolean }) {
  const items = transcriptItems(messages);
  const last = items.at(-1)?.message;
  return (
    <div className={styles.transcript} data-testid="recap-transcript">
      {items.map(({ message, day }) => (
        <div key={message.id}>
          {day && (
            <div className={styles.dayBadge} data-testid="day-badge">
              {day}
            </div>
          )}
          <MessageItem message={message} typing={streaming && message === last && message.role === 'assistant'} />
        </div>
      ))}
      {streaming && last?.role !== 'assistant' && <p className={styles.muted}>Thinking…</p>}
    </div>
  );
}
