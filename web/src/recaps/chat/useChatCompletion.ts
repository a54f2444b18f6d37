// Chat about a stored conversation (the recap page): the request with its stale-stream guard,
// the answer streaming into the conversation, and saving question and answer. Attachments,
// follow-up suggestions and screenshots are hooks of their own beside this one.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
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
  type Citation,
  type Conversation,
  type Message,
} from '../../data';
import { useApp, type ScreenshotConfig } from '../../app';
import { isAbortError } from '../../bridge';
import { CHAT_ANALYSIS_SYSTEM_PROMPT, fetchAIResponse, px, userFacingMessage } from '../../ai';
import { retrieveContext } from '../../documents';
import { useChatAttachments } from './useChatAttachments';
import { useChatScreenshots } from './useChatScreenshots';
import { useChatSuggestions } from './useChatSuggestions';

export { MAX_FILES, type Attachment } from './useChatAttachments';

const SCROLL_DELAY_MS = 100;

export function useChatCompletion(conversationId: string, conversation: Conversation | null, setConversation: (c: Conversation) => void) {
  const { screenshotConfiguration, setScreenshotConfiguration } = useApp();
  const [input, setInput] = useState('');
  const [isLoading, setIsLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const attachments = useChatAttachments();
  const { files, setFiles } = attachments;

  const inputRef = useRef<HTMLTextAreaElement>(null);
  const messagesEndRef = useRef<HTMLDivElement>(null);
  const currentRequest = useRef<string | null>(null);
  const controller = useRef<AbortController | null>(null);
  // The id of the answer the current request streams into the conversation.
  const streamingAnswer = useRef<string | null>(null);
  const latest = useRef({ conversation, input });

  useEffect(() => {
    latest.current = { conversation, input };
  });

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

      // A submit while an answer streams replaces that answer: what it streamed so far goes
      // (its question stays), and it is neither shown nor saved.
      const superseded = streamingAnswer.current;
      const earlier = superseded === null ? base.messages : base.messages.filter((m) => m.id !== superseded);
      const history = toChatAnalysisHistory(earlier, conversationId);
      const context = buildTranscriptContext(earlier, conversationId);
      const transcript = transcriptCitation(earlier, conversationId);
      const images = files.current.filter((f) => f.type.startsWith('image/')).map((f) => f.base64);
      if (screenshotBase64 && !images.includes(screenshotBase64)) images.push(screenshotBase64);

      const t = Date.now();
      const userMessage: Message = { id: generateMessageId('user', t), role: 'user', content: question, timestamp: t, origin: 'chat' };
      const answerId = generateMessageId('assistant', t + MESSAGE_ID_OFFSET);
      streamingAnswer.current = answerId;
      const finished = () => {
        if (streamingAnswer.current === answerId) streamingAnswer.current = null;
      };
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
            retrieve: retrieveContext,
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
          finished();
          setIsLoading(false);
          setError(userFacingMessage(reason) || 'An error occurred');
          return;
        }
        if (!isCurrent()) return;
        finished();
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
        finished();
        setError(userFacingMessage(reason) || 'An error occurred');
        setIsLoading(false);
      }
    },
    [conversationId, files, scrollToEnd, setConversation, setFiles],
  );

  const cancel = useCallback(() => {
    controller.current?.abort();
    currentRequest.current = null;
    streamingAnswer.current = null;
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

  const { suggestions, suggestLoading } = useChatSuggestions(conversation, isLoading);
  const screenshots = useChatScreenshots({
    config: screenshotConfiguration,
    files,
    setFiles,
    setInput,
    setError,
    setIsLoading,
    setIsFilesPopoverOpen: attachments.setIsFilesPopoverOpen,
    submit,
  });

  return {
    input,
    setInput,
    isLoading,
    error,
    submit,
    cancel,
    attachedFiles: attachments.attachedFiles,
    addFile: attachments.addFile,
    removeFile: attachments.removeFile,
    clearFiles: attachments.clearFiles,
    onRemoveAllFiles: attachments.onRemoveAllFiles,
    addImages: attachments.addImages,
    handlePaste: attachments.handlePaste,
    isFilesPopoverOpen: attachments.isFilesPopoverOpen,
    setIsFilesPopoverOpen: attachments.setIsFilesPopoverOpen,
    handleKeyPress,
    inputRef,
    messagesEndRef,
    captureScreenshot: screenshots.captureScreenshot,
    handleScreenshotSubmit: screenshots.handleScreenshotSubmit,
    isScreenshotLoading: screenshots.isScreenshotLoading,
    screenshotConfiguration,
    setScreenshotConfiguration: setScreenshotConfiguration as (config: ScreenshotConfig) => void,
    suggestions,
    suggestLoading,
  };
}
