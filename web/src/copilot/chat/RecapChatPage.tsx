// The page of one stored conversation: what was heard and answered, and the chat about it. The
// recap itself (summary, scorecard) joins this page when it is built; until then the page holds
// the transcript and the chat.
import { useEffect, useState } from 'react';
import { useParams } from 'react-router';
import { getConversationById, type Conversation } from '../../data';
import { Empty, PageLayout } from '../../ui';
import { Bubble } from '../panel/ResultsSection';
import { threadMessages } from '../panel/panelLogic';
import { ConversationChat } from './ConversationChat';
import styles from './chat.module.css';

export function RecapChatPage() {
  const { conversationId = '' } = useParams();
  const [conversation, setConversation] = useState<Conversation | null>(null);
  const [state, setState] = useState<'loading' | 'missing' | 'ready'>('loading');

  useEffect(() => {
    let live = true;
    void getConversationById(conversationId).then((c) => {
      if (!live) return;
      setConversation(c);
      setState(c ? 'ready' : 'missing');
    });
    return () => {
      live = false;
    };
  }, [conversationId]);

  if (state === 'loading') return null;
  if (!conversation) {
    return (
      <PageLayout title="Recap" showBack>
        <Empty title="Conversation not found" />
      </PageLayout>
    );
  }
  const transcript = threadMessages(conversation.messages, 'transcript', true);
  return (
    <PageLayout title={conversation.title || 'Recap'} showBack>
      <div className={styles.recap}>
        <section className={styles.transcript} aria-label="Transcript" data-testid="recap-transcript">
          {transcript.map((m) => (
            <Bubble
              key={m.id}
              role={m.role}
              content={m.content}
              speaker={m.speaker}
              triageMode={m.triageMode}
              triageTopic={m.triageTopic}
              citations={m.citations}
              variant="transcript"
            />
          ))}
        </section>
        <ConversationChat conversation={conversation} setConversation={setConversation} />
      </div>
    </PageLayout>
  );
}
