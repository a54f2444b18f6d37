// The little of a dedicated worker's global scope that the runner workers use. (The interface is
// typed for pages, whose global scope is a window.)
import type { RunnerReply, RunnerRequest, RuntimeWorkerReply, RuntimeWorkerRequest } from './types';

export interface WorkerScope<Request, Reply> {
  onmessage: ((event: MessageEvent<Request>) => void) | null;
  postMessage(reply: Reply, transfer?: Transferable[]): void;
  importScripts?(...urls: string[]): void;
}

// The JavaScript runner's worker.
export const runnerScope = globalThis as unknown as WorkerScope<RunnerRequest, RunnerReply>;
// The Python and SQL runners' workers.
export const runtimeScope = globalThis as unknown as WorkerScope<RuntimeWorkerRequest, RuntimeWorkerReply>;
