// The chat about one stored conversation, as the recap page shows it: the chat's messages, the
// answer streaming in, suggestions, attachments and screenshots, and the box to ask in.
import { Camera, Loader2, Paperclip, Send, Square, X } from 'lucide-react';
import { useRef } from 'react';
import type { Conversation } from '../../data';
import { Popover } from '../../ui';
import { Bubble } from '../panel/ResultsSection';
import { threadMessages } from '../panel/panelLogic';
import { MAX_FILES, useChatCompletion } from './useChatCompletion';
import styles from './chat.module.css';

export interface ConversationChatProps {
  conversation: Conversation;
  setConversation(conversation: Conversation): void;
}

export function ConversationChat({ conversation, setConversation }: ConversationChatProps) {
  const {
    input,
    setInput,
    isLoading,
    error,
    submit,
    cancel,
    attachedFiles,
    removeFile,
    onRemoveAllFiles,
    handleFileSelect,
    handlePaste,
    isFilesPopoverOpen,
    setIsFilesPopoverOpen,
    handleKeyPress,
    inputRef,
    messagesEndRef,
    captureScreenshot,
    isScreenshotLoading,
    suggestions,
  } = useChatCompletion(conversation.id, conversation, setConversation);
  const chooser = useRef<HTMLInputElement>(null);
  const messages = threadMessages(conversation.messages, 'chat', true);
  const streaming = isLoading && messages.at(-1)?.role !== 'assistant';

  return (
    <section className={styles.chat} data-testid="conversation-chat" aria-label="Chat about this conversation">
      <div className={styles.messages}>
        {messages.map((m) => (
          <Bubble key={m.id} role={m.role} content={m.content} displayLabel={m.displayLabel} citations={m.citations} variant="chat" />
        ))}
        {streaming && (
          <p className={styles.muted}>
            <Loader2 size={12} className={styles.spin} aria-hidden="true" /> Generating…
          </p>
        )}
        <div ref={messagesEndRef} />
      </div>

      {error && (
        <p className={styles.error} role="alert">
          {error}
        </p>
      )}

      {suggestions.length > 0 && (
        <ul className={styles.suggestions} aria-label="Suggested questions">
          {suggestions.map((s) => (
            <li key={s.label}>
              <button type="button" disabled={isLoading} title={s.prompt} onClick={() => void submit(s.prompt)}>
                {s.label}
              </button>
            </li>
          ))}
        </ul>
      )}

      <div className={styles.composer} onPaste={handlePaste}>
        <input ref={chooser} type="file" accept="image/*" multiple hidden data-testid="recap-file-chooser" onChange={handleFileSelect} />
        <button type="button" className={styles.icon} aria-label="Attach image" title="Attach image" disabled={attachedFiles.length >= MAX_FILES} onClick={() => chooser.current?.click()}>
          <Paperclip size={14} aria-hidden="true" />
        </button>
        <button type="button" className={styles.icon} aria-label="Screenshot" title="Screenshot" disabled={isScreenshotLoading} onClick={() => void captureScreenshot()}>
          {isScreenshotLoading ? <Loader2 size={14} className={styles.spin} aria-hidden="true" /> : <Camera size={14} aria-hidden="true" />}
        </button>
        {attachedFiles.length > 0 && (
          <Popover
            open={isFilesPopoverOpen}
            onOpenChange={setIsFilesPopoverOpen}
            trigger={
              <button type="button" className={styles.filesButton}>
                {`Files (${attachedFiles.length})`}
              </button>
            }
          >
            <div className={styles.files}>
              {attachedFiles.map((f) => (
                <span key={f.id} className={styles.file}>
                  {f.type.startsWith('image/') && <img src={`data:${f.type};base64,${f.base64}`} alt={f.name} />}
                  <span>{f.name}</span>
                  <button type="button" aria-label={`Remove ${f.name}`} onClick={() => removeFile(f.id)}>
                    <X size={10} aria-hidden="true" />
                  </button>
                </span>
              ))}
              <button type="button" className={styles.link} onClick={onRemoveAllFiles}>
                Remove all
              </button>
            </div>
          </Popover>
        )}
        <textarea
          ref={inputRef}
          className={styles.input}
          rows={1}
          value={input}
          aria-label="Ask about this conversation"
          placeholder="Ask about this conversation…"
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={handleKeyPress}
        />
        {isLoading ? (
          <button type="button" className={styles.icon} aria-label="Stop" title="Stop" onClick={cancel}>
            <Square size={14} aria-hidden="true" />
          </button>
        ) : (
          <button type="button" className={styles.send} aria-label="Send" title="Send" disabled={input.trim() === ''} onClick={() => void submit()}>
            <Send size={14} aria-hidden="true" />
          </button>
        )}
      </div>
    </section>
  );
}
