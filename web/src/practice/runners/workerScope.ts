// The little of a dedicated worker's global scope that the runner workers use. (The interface is
// typed for pages, whose global scope is a window.)
import type { RunnerReply, RunnerRequest } from './types';

export interface RunnerScope {
  onmessage: ((event: MessageEvent<RunnerRequest>) => void) | null;
  postMessage(reply: RunnerReply): void;
  importScripts?(...urls: string[]): void;
}

export const runnerScope = globalThis as unknown as RunnerScope;
