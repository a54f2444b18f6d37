// Follow-up questions for a chat about a stored conversation: asked 1.2 s after its messages
// change while nothing is being answered, one request at a time.
import { useEffect, useRef, useState } from 'react';
import type { Conversation, Message } from '../../data';
import { fetchAIResponse } from '../../ai';
import { CHAT_SUGGESTIONS_PROMPT, parseSuggestions, type Suggestion } from '../../copilot';

const SUGGEST_DELAY_MS = 1200;
const SUGGEST_MAX_CHARS = 4000;

// The conversation as the suggestion job reads it.
export function suggestionTranscript(messages: readonly Message[]): string {
  const text = messages
    .filter((m) => m.role === 'user' || m.role === 'assistant')
    .map((m) => `${m.role === 'user' ? 'User' : 'Assistant'}: ${m.content}`)
    .join('\n');
  return text.length > SUGGEST_MAX_CHARS ? text.slice(text.length - SUGGEST_MAX_CHARS) : text;
}

export function useChatSuggestions(conversation: Conversation | null, isLoading: boolean) {
  const [suggestions, setSuggestions] = useState<Suggestion[]>([]);
  const [suggestLoading, setSuggestLoading] = useState(false);
  const running = useRef(false);
  const latest = useRef(conversation);
  useEffect(() => {
    latest.current = conversation;
  });

  const messageCount = conversation?.messages.length ?? 0;
  const hasContent = !!conversation?.messages.some((m) => m.content.trim() !== '');
  useEffect(() => {
    if (!hasContent || isLoading) return;
    const timer = setTimeout(() => {
      const c = latest.current;
      if (!c || running.current) return;
      const text = suggestionTranscript(c.messages);
      if (text.length < 40) return;
      running.current = true;
      setSuggestLoading(true);
      void (async () => {
        try {
          let reply = '';
          for await (const piece of fetchAIResponse({ systemPrompt: CHAT_SUGGESTIONS_PROMPT, userMessage: `Conversation:\n${text}` })) {
            reply += piece;
          }
          const list = parseSuggestions(reply);
          if (list.length > 0) setSuggestions(list);
        } catch {
          // Suggestions are optional; the next change tries again.
        } finally {
          running.current = false;
          setSuggestLoading(false);
        }
      })();
    }, SUGGEST_DELAY_MS);
    return () => clearTimeout(timer);
  }, [messageCount, isLoading, hasContent]);

  return { suggestions, suggestLoading };
}
