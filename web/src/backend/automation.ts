// Under WebDriver (and only then) the end-to-end tests and benchmarks reach the client from an
// executed script: it has no page of its own to drive yet for streamed chat, and timing the first
// piece needs the page's own clock. A page not under automation gets nothing; one under
// automation is fully scriptable by its driver anyway.
import { getSession } from './auth';
import { backendChatStream, type ChatMessage } from './functions';
import { managedFetch } from './managedFetch';

export interface AutomationProbe {
  // Streams a chat answer; gives its pieces, each with the page's wall-clock time of arrival.
  chat(messages: ChatMessage[], model?: string): Promise<Array<{ text: string; at: number }>>;
  // One server-function call through the `http` plugin; gives its status and text.
  call(name: string, body: string): Promise<{ status: number; text: string }>;
  // The signed-in user's e-mail, or null.
  signedInAs(): Promise<string | null>;
}

declare global {
  interface Window {
    __TAVELIN_BACKEND__?: AutomationProbe;
  }
}

export function exposeForAutomation(): void {
  if (typeof window === 'undefined' || typeof navigator === 'undefined' || navigator.webdriver !== true) return;
  if (window.__TAVELIN_BACKEND__) return;
  window.__TAVELIN_BACKEND__ = {
    async chat(messages, model) {
      const pieces: Array<{ text: string; at: number }> = [];
      for await (const text of backendChatStream({ messages, model })) pieces.push({ text, at: Date.now() });
      return pieces;
    },
    async call(name, body) {
      const response = await managedFetch(name, body);
      return { status: response.status, text: await response.text() };
    },
    async signedInAs() {
      return (await getSession())?.user.email ?? null;
    },
  };
}
