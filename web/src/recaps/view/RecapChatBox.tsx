// The chat box under a recap: its error, the suggestions with their pins, the attachment
// controls, the text box and the send button.
import { Loader2, Pin, PinOff, Send } from 'lucide-react';
import { useEffect, useState } from 'react';
import { STORAGE_KEYS, onSyncedKeys } from '../../data';
import { readPinnedSuggestions, writePinnedSuggestions, type Suggestion } from '../../copilot';
import type { useChatCompletion } from '../chat/useChatCompletion';
import { ChatFiles, ChatScreenshot } from './ChatAttachments';
import { mergeSuggestions, pinTitle } from './viewLogic';
import styles from './view.module.css';

type Chat = Omit<ReturnType<typeof useChatCompletion>, 'inputRef' | 'messagesEndRef'>;

export function RecapChatBox({
  chat,
  inputRef,
  supportsImages,
  onAsk,
}: {
  chat: Chat;
  inputRef: ReturnType<typeof useChatCompletion>['inputRef'];
  supportsImages: boolean;
  onAsk: () => void;
}) {
  const [pinned, setPinned] = useState<Suggestion[]>(readPinnedSuggestions);
  useEffect(() => onSyncedKeys([STORAGE_KEYS.PINNED_CHAT_SUGGESTIONS], () => setPinned(readPinnedSuggestions())), []);
  const { input, setInput, isLoading, error, submit, handlePaste, suggestions, suggestLoading } = chat;
  const shown = mergeSuggestions(pinned, suggestions);
  const pinnedKeys = new Set(pinned.map((p) => p.label.trim().toLowerCase()));

  const togglePin = (s: Suggestion) => {
    const isPinned = pinnedKeys.has(s.label.trim().toLowerCase());
    const next = isPinned ? pinned.filter((p) => p.label.trim().toLowerCase() !== s.label.trim().toLowerCase()) : [...pinned, { label: s.label, prompt: s.prompt }];
    setPinned(next);
    writePinnedSuggestions(next);
  };

  // A question asked while an answer streams takes over: that answer stops and is not kept.
  const send = () => {
    if (input.trim() === '') return;
    onAsk();
    void submit();
  };

  return (
    <section className={styles.chatBox} data-testid="recap-chat" aria-label="Chat about this conversation">
      {error && (
        <p className={styles.error} role="alert">
          Error: {error}
        </p>
      )}
      {(shown.length > 0 || suggestLoading) && (
        <div className={styles.suggestions}>
          <span className={styles.muted}>Suggested {suggestLoading && <Loader2 size={12} className={styles.spin} aria-label="Loading suggestions" />}</span>
          <ul>
            {shown.map((s) => {
              const isPinned = pinnedKeys.has(s.label.trim().toLowerCase());
              const pin = pinTitle(isPinned, pinned.length);
              return (
                <li key={s.label} className={styles.suggestion} data-pinned={isPinned ? '' : undefined}>
                  <button
                    type="button"
                    className={styles.suggestionLabel}
                    onClick={() => {
                      onAsk();
                      void submit(s.label);
                    }}
                  >
                    {s.label}
                  </button>
                  <button type="button" className={styles.pin} title={pin.title} aria-label={pin.title} disabled={pin.disabled} onClick={() => togglePin(s)}>
                    {isPinned ? <PinOff size={12} aria-hidden="true" /> : <Pin size={12} aria-hidden="true" />}
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
      )}
      <div className={styles.composer}>
        <ChatFiles chat={chat} supportsImages={supportsImages} />
        <ChatScreenshot chat={chat} supportsImages={supportsImages} busy={isLoading} />
        <textarea
          ref={inputRef}
          className={styles.input}
          rows={2}
          value={input}
          placeholder="Type a message..."
          aria-label="Type a message..."
          onChange={(e) => setInput(e.target.value)}
          onPaste={handlePaste}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault();
              send();
            }
          }}
        />
        <button type="button" className={styles.send} title="Send message" aria-label="Send message" disabled={input.trim() === ''} onClick={send}>
          <Send size={15} aria-hidden="true" />
        </button>
      </div>
    </section>
  );
}
