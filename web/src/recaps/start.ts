// What every routed window starts of the recaps: the review prompts' built-in texts in the
// prompt catalogue, and, under WebDriver only, the review and reference logic for end-to-end
// tests and benchmarks.
import { registerScorecardPrompts } from './scorecard/prompts';

export interface RecapsAutomationProbe {
  load(): Promise<Record<string, unknown>>;
}

declare global {
  interface Window {
    __TAVELIN_RECAPS__?: RecapsAutomationProbe;
  }
}

function exposeForAutomation(): void {
  if (typeof window === 'undefined' || typeof navigator === 'undefined' || navigator.webdriver !== true) return;
  window.__TAVELIN_RECAPS__ ??= {
    load: async () => ({ ...(await import('./automation')) }),
  };
}

let started = false;

export function startRecaps(): void {
  if (started) return;
  started = true;
  registerScorecardPrompts();
  exposeForAutomation();
}
