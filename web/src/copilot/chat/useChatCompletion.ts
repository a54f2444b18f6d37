// Chat about a stored conversation (the recap page): the request with its stale-stream guard,
// the answer streaming into the conversation, saving question and answer, attachments,
// follow-up suggestions, and screenshots of the whole screen or of a region the user selects.
import { useCallback, useEffect, useRef, useState, type ChangeEvent, type ClipboardEvent, type KeyboardEvent } from 'react';
import { errorText, invoke } from '../../bridge';
import {
  MESSAGE_ID_OFFSET,
  buildTranscriptContext,
  generateConversationTitle,
  generateMessageId,
  generateRequestId,
  getConversationById,
  getResponseSettings,
  saveConversation,
  toChatAnalysisHistory,
  transcriptCitation,
  type AttachedFile,
  type Citation,
  type Conversation,
  type Message,
} from '../../data';
import { useApp, type ScreenshotConfig } from '../../shell';
import { useBridgeEvent } from '../../ui';
import { fetchAIResponse, userFacingMessage } from '../ai/pipeline';
import { CHAT_SUGGESTIONS_PROMPT, parseSuggestions, type Suggestion } from '../engine/suggestions';
import { px } from '../prompts/catalogue';
import { CHAT_ANALYSIS_SYSTEM_PROMPT } from '../prompts/texts';
import { readFileAsDataUrl } from '../panel/images';

export const MAX_FILES = 6;
const SUGGEST_DELAY_MS = 1200;
const SUGGEST_MAX_CHARS = 4000;
const SCROLL_DELAY_MS = 100;
const SELECTION_RELEASE_MS = 100;

export type Attachment = AttachedFile;

let attachmentSerial = 0;

// An attachment id: the time in ms, made unique within the page, so two files read in the same
// millisecond are two attachments (removing one leaves the other).
export function attachmentId(ms = Date.now()): string {
  attachmentSerial += 1;
  return `${ms}-${attachmentSerial}`;
}

// How many of `chosen` files fit beside `present` attachments.
export function roomFor(present: number, chosen: number): number {
  return Math.max(0, Math.min(chosen, MAX_FILES - present));
}

function messageOf(reason: unknown): string {
  return reason instanceof Error ? userFacingMessage(reason) : typeof reason === 'string' ? reason : '';
}

function isAbortError(reason: unknown): boolean {
  return reason instanceof DOMException && reason.name === 'AbortError';
}

// The conversation as the suggestion job reads it.
export function suggestionTranscript(messages: readonly Message[]): string {
  const text = messages
    .filter((m) => m.role === 'user' || m.role === 'assistant')
    .map((m) => `${m.role === 'user' ? 'User' : 'Assistant'}: ${m.content}`)
    .join('\n');
  return text.length > SUGGEST_MAX_CHARS ? text.slice(text.length - SUGGEST_MAX_CHARS) : text;
}

function selectionImage(payload: unknown): string | null {
  if (typeof payload === 'string') return payload;
  if (payload && typeof payload === 'object' && typeof (payload as { image?: unknown }).image === 'string') return (payload as { image: string }).image;
  return null;
}

export function useChatCompletion(conversationId: string, conversation: Conversation | null, setConversation: (c: Conversation) => void) {
  const { screenshotConfiguration, setScreenshotConfiguration } = useApp();
  const [input, setInput] = useState('');
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [attachedFiles, setAttachedFiles] = useState<Attachment[]>([]);
  const [suggestions, setSuggestions] = useState<Suggestion[]>([]);
  const [suggestLoading, setSuggestLoading] = useState(false);
  const [isFilesPopoverOpen, setIsFilesPopoverOpen] = useState(false);
  const [isScreenshotLoading, setIsScreenshotLoading] = useState(false);

  const inputRef = useRef<HTMLTextAreaElement>(null);
  const messagesEndRef = useRef<HTMLDivElement>(null);
  const currentRequest = useRef<string | null>(null);
  const controller = useRef<AbortController | null>(null);
  const files = useRef<Attachment[]>([]);
  const latest = useRef({ conversation, input, screenshotConfiguration });
  const suggestRunning = useRef(false);
  const screenshotPending = useRef(false);
  const processingSelection = useRef(false);

  useEffect(() => {
    latest.current = { conversation, input, screenshotConfiguration };
  });

  const setFiles = useCallback((next: Attachment[]) => {
    files.current = next;
    setAttachedFiles(next);
  }, []);

  const scrollToEnd = useCallback(() => {
    if (!getResponseSettings().autoScroll) return;
    setTimeout(() => messagesEndRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' }), SCROLL_DELAY_MS);
  }, []);

  const submit = useCallback(
    async (text?: string, screenshotBase64?: string) => {
      const question = text ?? latest.current.input;
      if (question.trim() === '') return;
      if (text !== undefined) setInput(text);
      const base = latest.current.conversation;
      if (!base) return;

      const requestId = generateRequestId();
      currentRequest.current = requestId;
      controller.current?.abort();
      const abort = new AbortController();
      controller.current = abort;
      const isCurrent = () => currentRequest.current === requestId && !abort.signal.aborted;

      const earlier = base.messages;
      const history = toChatAnalysisHistory(earlier, conversationId);
      const context = buildTranscriptContext(earlier, conversationId);
      const transcript = transcriptCitation(earlier, conversationId);
      const images = files.current.filter((f) => f.type.startsWith('image/')).map((f) => f.base64);
      if (screenshotBase64 && !images.includes(screenshotBase64)) images.push(screenshotBase64);

      const t = Date.now();
      const userMessage: Message = { id: generateMessageId('user', t), role: 'user', content: question, timestamp: t, origin: 'chat' };
      const answerId = generateMessageId('assistant', t + MESSAGE_ID_OFFSET);
      setConversation({ ...base, messages: [...earlier, userMessage] });
      setInput('');
      setIsLoading(true);
      setError(null);
      setFiles([]);
      scrollToEnd();

      let citations: Citation[] = transcript ? [transcript] : [];
      let answer = '';
      const answerMessage = (): Message => {
        const m: Message = { id: answerId, role: 'assistant', content: answer, timestamp: t + 1, origin: 'chat' };
        if (citations.length > 0) m.citations = citations;
        return m;
      };
      try {
        try {
          for await (const piece of fetchAIResponse({
            systemPrompt: px('chat.analysis', CHAT_ANALYSIS_SYSTEM_PROMPT),
            history,
            userMessage: question,
            imagesBase64: images,
            signal: abort.signal,
            extraContext: context || undefined,
            useWeb: true,
            onCitations: (retrieved) => {
              citations = [...(transcript ? [transcript] : []), ...retrieved];
            },
          })) {
            if (!isCurrent()) return;
            answer += piece;
            setConversation({ ...base, messages: [...earlier, userMessage, answerMessage()] });
            scrollToEnd();
          }
        } catch (reason) {
          if (!isCurrent() || isAbortError(reason)) return;
          setIsLoading(false);
          setError(messageOf(reason) || 'An error occurred');
          return;
        }
        if (!isCurrent()) return;
        setIsLoading(false);
        setTimeout(() => inputRef.current?.focus(), SCROLL_DELAY_MS);
        if (answer.trim() === '') return;

        let stored: Conversation | null = null;
        try {
          stored = await getConversationById(conversationId);
        } catch (reason) {
          console.error('Failed to get existing conversation:', reason);
        }
        try {
          await saveConversation({
            id: conversationId,
            title: stored?.title || base.title || generateConversationTitle(question),
            messages: [...earlier, userMessage, answerMessage()],
            createdAt: stored?.createdAt || base.createdAt || t,
            updatedAt: t,
          });
          const saved = await getConversationById(conversationId);
          if (saved && currentRequest.current === requestId) setConversation(saved);
        } catch (reason) {
          console.error('Failed to save conversation:', reason);
          if (currentRequest.current === requestId) setError('Failed to save conversation. Please try again.');
        }
      } catch (reason) {
        if (!isCurrent()) return;
        setError(messageOf(reason) || 'An error occurred');
        setIsLoading(false);
      }
    },
    [conversationId, scrollToEnd, setConversation, setFiles],
  );

  const cancel = useCallback(() => {
    controller.current?.abort();
    currentRequest.current = null;
    setIsLoading(false);
  }, []);

  // Leaving the page ends the request.
  useEffect(
    () => () => {
      controller.current?.abort();
      currentRequest.current = null;
    },
    [],
  );

  const handleKeyPress = useCallback(
    (e: KeyboardEvent<HTMLTextAreaElement | HTMLInputElement>) => {
      if (e.key !== 'Enter' || e.shiftKey) return;
      e.preventDefault();
      if (!isLoading && latest.current.input.trim() !== '') void submit();
    },
    [isLoading, submit],
  );

  // --- attachments ---

  const addFile = useCallback(
    async (file: File) => {
      try {
        const url = await readFileAsDataUrl(file);
        const base64 = url.slice(url.indexOf(',') + 1);
        setFiles([...files.current, { id: attachmentId(), name: file.name, type: file.type, base64, size: file.size }]);
      } catch (reason) {
        console.error('Failed to process file:', reason);
      }
    },
    [setFiles],
  );

  const addImages = useCallback(
    async (list: readonly File[]) => {
      const images = list.filter((f) => f.type.startsWith('image/'));
      const take = images.slice(0, roomFor(files.current.length, images.length));
      for (const file of take) await addFile(file);
    },
    [addFile],
  );

  const removeFile = useCallback((id: string) => setFiles(files.current.filter((f) => f.id !== id)), [setFiles]);
  const clearFiles = useCallback(() => setFiles([]), [setFiles]);
  const onRemoveAllFiles = useCallback(() => {
    setFiles([]);
    setIsFilesPopoverOpen(false);
  }, [setFiles]);

  const handleFileSelect = useCallback(
    (e: ChangeEvent<HTMLInputElement>) => {
      const chosen = [...(e.target.files ?? [])];
      e.target.value = '';
      void addImages(chosen);
    },
    [addImages],
  );

  const handlePaste = useCallback(
    (e: ClipboardEvent) => {
      const images = [...(e.clipboardData?.items ?? [])]
        .filter((item) => item.kind === 'file' && item.type.startsWith('image/'))
        .map((item) => item.getAsFile())
        .filter((f): f is File => f !== null);
      if (images.length === 0) return;
      e.preventDefault();
      void addImages(images);
    },
    [addImages],
  );

  // --- suggestions ---

  const messageCount = conversation?.messages.length ?? 0;
  const hasContent = !!conversation?.messages.some((m) => m.content.trim() !== '');
  useEffect(() => {
    if (!hasContent || isLoading) return;
    const timer = setTimeout(() => {
      const c = latest.current.conversation;
      if (!c || suggestRunning.current) return;
      const text = suggestionTranscript(c.messages);
      if (text.length < 40) return;
      suggestRunning.current = true;
      setSuggestLoading(true);
      void (async () => {
        try {
          let reply = '';
          for await (const piece of fetchAIResponse({ systemPrompt: CHAT_SUGGESTIONS_PROMPT, userMessage: `Conversation:\n${text}`, disableMemory: true })) {
            reply += piece;
          }
          const list = parseSuggestions(reply);
          if (list.length > 0) setSuggestions(list);
        } catch {
          // Suggestions are optional; the next change tries again.
        } finally {
          suggestRunning.current = false;
          setSuggestLoading(false);
        }
      })();
    }, SUGGEST_DELAY_MS);
    return () => clearTimeout(timer);
  }, [messageCount, isLoading, hasContent]);

  // --- screenshots ---

  const handleScreenshotSubmit = useCallback(
    async (image: string, prompt?: string) => {
      try {
        if (files.current.length >= MAX_FILES) {
          setError(`You can only upload ${MAX_FILES} files`);
          return;
        }
        const ms = Date.now();
        setFiles([...files.current, { id: attachmentId(ms), name: `screenshot_${ms}.png`, type: 'image/png', base64: image, size: image.length }]);
        if (prompt) {
          setInput(prompt);
          await submit(prompt, image);
        } else {
          setIsFilesPopoverOpen(true);
        }
      } catch (reason) {
        setError(messageOf(reason) || 'An error occurred processing screenshot');
        setIsLoading(false);
      }
    },
    [setFiles, submit],
  );

  const captureScreenshot = useCallback(async () => {
    const config = latest.current.screenshotConfiguration;
    screenshotPending.current = true;
    setIsScreenshotLoading(true);
    try {
      if (config.enabled) {
        const image = await invoke('capture_to_base64');
        await handleScreenshotSubmit(image);
        screenshotPending.current = false;
        setIsScreenshotLoading(false);
      } else {
        processingSelection.current = false;
        await invoke('start_screen_capture');
      }
    } catch (reason) {
      setError(`Failed to capture screenshot: ${errorText(reason)}`);
      screenshotPending.current = false;
      processingSelection.current = false;
      setIsScreenshotLoading(false);
    }
  }, [handleScreenshotSubmit]);

  useBridgeEvent('captured-selection', (payload) => {
    if (!screenshotPending.current || processingSelection.current) return;
    const image = selectionImage(payload);
    if (!image) return;
    processingSelection.current = true;
    const config = latest.current.screenshotConfiguration;
    void (async () => {
      try {
        await handleScreenshotSubmit(image, config.mode === 'auto' ? config.autoPrompt : undefined);
      } catch (reason) {
        console.error('Error processing selection:', reason);
      } finally {
        setIsScreenshotLoading(false);
        screenshotPending.current = false;
        setTimeout(() => {
          processingSelection.current = false;
        }, SELECTION_RELEASE_MS);
      }
    })();
  });

  useBridgeEvent('capture-closed', () => {
    setIsScreenshotLoading(false);
    screenshotPending.current = false;
    processingSelection.current = false;
  });

  return {
    input,
    setInput,
    isLoading,
    error,
    submit,
    cancel,
    attachedFiles,
    addFile,
    removeFile,
    clearFiles,
    onRemoveAllFiles,
    handleFileSelect,
    handlePaste,
    isFilesPopoverOpen,
    setIsFilesPopoverOpen,
    handleKeyPress,
    inputRef,
    messagesEndRef,
    captureScreenshot,
    handleScreenshotSubmit,
    isScreenshotLoading,
    screenshotConfiguration,
    setScreenshotConfiguration: setScreenshotConfiguration as (config: ScreenshotConfig) => void,
    suggestions,
    suggestLoading,
  };
}
