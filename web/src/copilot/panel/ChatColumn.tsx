// The panel's chat column: questions about the conversation, with suggestions, pins, images and
// screenshots. The answers come from the engine's chat lane.
import { Camera, Loader2, Maximize2, Minimize2, Paperclip, Pin, PinOff, Send, X } from 'lucide-react';
import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from 'react';
import { useApp, useGlobalShortcuts } from '../../app';
import { ImageFileChooser, readImageFiles } from '../../ui';
import type { SystemAudio } from '../engine/useSystemAudio';
import type { Suggestion } from '../engine/suggestions';
import { CopyLine, ResultsSection } from './ResultsSection';
import { MAX_PINNED, base64OfDataUrl, chatSendText, dynamicSuggestions, pinButton } from './panelLogic';
import { ImageThumbs } from './ImageThumbs';
import styles from './panel.module.css';

const MAX_INPUT_HEIGHT = 72;

export interface ChatColumnProps {
  systemAudio: SystemAudio;
  wide: boolean;
  onToggleWide(): void;
  onClose(): void;
  pinned: Suggestion[];
  onPinnedChange(pins: Suggestion[]): void;
  onScreenshot(): Promise<string | null>;
}

export interface ChatColumnHandle {
  focusInput(): void;
}

export const ChatColumn = forwardRef<ChatColumnHandle, ChatColumnProps>(function ChatColumn(
  { systemAudio, wide, onToggleWide, onClose, pinned, onPinnedChange, onScreenshot },
  ref,
) {
  const { supportsImages } = useApp();
  const [input, setInput] = useState('');
  const [attachments, setAttachments] = useState<string[]>([]);
  const [shooting, setShooting] = useState(false);
  const textArea = useRef<HTMLTextAreaElement>(null);
  const chooser = useRef<HTMLInputElement>(null);

  useImperativeHandle(ref, () => ({ focusInput: () => textArea.current?.focus() }), []);

  // The focus shortcut lands in this box while the column is open.
  const { registerInputRef } = useGlobalShortcuts();
  useEffect(() => {
    registerInputRef(textArea.current);
    return () => registerInputRef(null);
  }, [registerInputRef]);

  const { conversation, chatQuestion, chatResponse, chatCitations, isChatProcessing, liveInsights, insightsLoading, quickActions } = systemAudio;
  const hasChat = conversation.messages.some((m) => m.origin === 'chat');
  const suggestions = dynamicSuggestions(liveInsights, quickActions, pinned);

  const ask = (prompt: string, label?: string, images: readonly string[] = []) => {
    void systemAudio.handleQuickActionClick(prompt, images, label);
  };

  const send = () => {
    const text = chatSendText(input, attachments.length);
    if (text === null) return;
    ask(text, undefined, attachments);
    setInput('');
    setAttachments([]);
    if (textArea.current) textArea.current.style.height = '';
  };

  const grow = (el: HTMLTextAreaElement) => {
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, MAX_INPUT_HEIGHT)}px`;
  };

  const togglePin = (s: Suggestion) => {
    const isPinned = pinned.some((p) => p.label.trim().toLowerCase() === s.label.trim().toLowerCase());
    if (isPinned) onPinnedChange(pinned.filter((p) => p.label.trim().toLowerCase() !== s.label.trim().toLowerCase()));
    else if (pinned.length < MAX_PINNED) onPinnedChange([...pinned, s]);
  };

  const screenshot = async () => {
    if (shooting) return;
    setShooting(true);
    try {
      const image = await onScreenshot();
      if (image) setAttachments((list) => [...list, image]);
    } catch (error) {
      console.error('Failed to capture screenshot for chat:', error);
    } finally {
      setShooting(false);
    }
  };

  const suggestionRow = (s: Suggestion, isPinned: boolean) => {
    const pin = pinButton(isPinned, pinned.length);
    return (
      <li key={`${isPinned ? 'pin' : 'dyn'}-${s.label}`} className={styles.suggestion}>
        <button type="button" className={styles.suggestionAsk} title={s.prompt} onClick={() => ask(s.prompt, s.label)}>
          {s.label}
        </button>
        <button type="button" className={styles.iconSmall} title={pin.title} aria-label={pin.title} disabled={pin.disabled} onClick={() => togglePin(s)}>
          {isPinned ? <PinOff size={12} aria-hidden="true" /> : <Pin size={12} aria-hidden="true" />}
        </button>
      </li>
    );
  };

  return (
    <aside className={styles.chatColumn} style={{ flexBasis: wide ? 680 : 380 }} data-testid="chat-column">
      <header className={styles.columnHeader}>
        <span className={styles.threadTitle}>Chat with data</span>
        <span className={styles.threadTools}>
          <button
            type="button"
            className={styles.iconSmall}
            title={wide ? 'Shrink chat' : 'Expand chat'}
            aria-label={wide ? 'Shrink chat' : 'Expand chat'}
            onClick={onToggleWide}
          >
            {wide ? <Minimize2 size={12} aria-hidden="true" /> : <Maximize2 size={12} aria-hidden="true" />}
          </button>
          <button type="button" className={styles.iconSmall} title="Close chat" aria-label="Close chat" onClick={onClose}>
            <X size={12} aria-hidden="true" />
          </button>
        </span>
      </header>

      {!hasChat && !isChatProcessing && systemAudio.chatError === '' && (
        <div className={styles.emptyChat}>
          <strong>Chat with your conversation</strong>
          <p className={styles.muted}>Ask questions about what&apos;s been said and any attached files. This stays separate from the live transcript.</p>
        </div>
      )}

      <ResultsSection
        variant="chat"
        conversation={conversation}
        liveQuestion={chatQuestion}
        liveResponse={chatResponse}
        liveCitations={chatCitations}
        isLiveProcessing={isChatProcessing}
        failure={systemAudio.chatError}
        onRetry={systemAudio.retryChat}
        fill
      />

      <div className={styles.suggestions}>
        <span className={styles.groupTitle}>Suggested {insightsLoading && <Loader2 size={11} className={styles.spin} aria-label="Loading" />}</span>
        <ul>
          {pinned.map((s) => suggestionRow(s, true))}
          {suggestions.map((s) => suggestionRow(s, false))}
        </ul>
      </div>

      <div className={styles.chatInput}>
        {attachments.length > 0 && <ImageThumbs images={attachments} onRemove={(i) => setAttachments((list) => list.filter((_, j) => j !== i))} />}
        <div className={styles.inputRow}>
          {supportsImages && (
            <>
              <ImageFileChooser
                ref={chooser}
                data-testid="chat-file-chooser"
                onChoose={(files) => void readImageFiles(files).then((urls) => setAttachments((list) => [...list, ...urls.map(base64OfDataUrl)]))}
              />
              <button type="button" className={styles.iconSmall} title="Attach image" aria-label="Attach image" onClick={() => chooser.current?.click()}>
                <Paperclip size={13} aria-hidden="true" />
              </button>
              <button
                type="button"
                className={styles.iconSmall}
                title="Screenshot into chat"
                aria-label="Screenshot into chat"
                disabled={shooting}
                onClick={() => void screenshot()}
              >
                <Camera size={13} aria-hidden="true" />
              </button>
            </>
          )}
          <textarea
            ref={textArea}
            className={styles.textArea}
            rows={1}
            value={input}
            placeholder="Ask a question… (Enter to send, Shift+Enter for a new line)"
            aria-label="Ask a question"
            onChange={(e) => {
              setInput(e.target.value);
              grow(e.target);
            }}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
                e.preventDefault();
                send();
              }
            }}
          />
          {chatResponse !== '' && <CopyLine text={chatResponse} title="Copy" />}
          <button
            type="button"
            className={styles.sendButton}
            title="Send (Enter)"
            aria-label="Send (Enter)"
            disabled={input.trim() === '' && attachments.length === 0}
            onClick={send}
          >
            <Send size={13} aria-hidden="true" />
          </button>
        </div>
      </div>
    </aside>
  );
});
