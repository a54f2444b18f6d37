// The page's side of a long-lived runner worker (Python, SQL): one worker per window that loads
// its runtime once and then runs code on request. A load that fails or takes too long discards
// the worker, and so does a run past its limit; the next run starts a new one.
import type { RunnerReply, RunnerRequest, RunOutput, RunResult } from './types';

export interface RuntimeTexts {
  loadTimedOut: string;
  unavailable: string;
  runTimedOut: string;
}

export interface RuntimeHostOptions {
  createWorker: () => Worker;
  // The runtime's folder, ending in "/".
  folder: () => Promise<string>;
  loadLimitMs: () => number;
  texts: RuntimeTexts;
  now?: () => number;
}

type LoadOutcome = 'ready' | 'timed-out' | 'failed';

interface Session {
  worker: Worker | null;
  ready: Promise<LoadOutcome>;
  // Runs waiting for their reply, by request id.
  waiting: Map<number, (output: RunOutput | null) => void>;
  closed: boolean;
}

export class RuntimeHost {
  private session: Session | null = null;
  private nextId = 0;
  private readonly now: () => number;

  constructor(private readonly options: RuntimeHostOptions) {
    this.now = options.now ?? (() => performance.now());
  }

  // Starts loading unless a worker exists already.
  preload(): void {
    this.current();
  }

  async run(code: string, limitMs: number): Promise<RunResult> {
    const started = this.now();
    const result = (output: RunOutput, timedOut = false): RunResult => ({
      ...output,
      timedOut,
      durationMs: Math.max(0, Math.round(this.now() - started)),
    });
    const failed = (stderr: string, timedOut = false) => result({ ok: false, stdout: '', stderr }, timedOut);

    const session = this.current();
    const outcome = await session.ready;
    if (outcome === 'timed-out') return failed(this.options.texts.loadTimedOut);
    if (outcome !== 'ready' || session.closed) return failed(this.options.texts.unavailable);

    const id = ++this.nextId;
    const output = await new Promise<RunOutput | null | 'timeout'>((resolve) => {
      const timer = setTimeout(() => {
        session.waiting.delete(id);
        resolve('timeout');
      }, limitMs);
      session.waiting.set(id, (reply) => {
        clearTimeout(timer);
        resolve(reply);
      });
      try {
        session.worker?.postMessage({ type: 'run', id, code } satisfies RunnerRequest);
      } catch {
        session.waiting.delete(id);
        clearTimeout(timer);
        resolve(null);
      }
    });
    if (output === 'timeout') {
      this.close(session);
      return failed(this.options.texts.runTimedOut, true);
    }
    if (output === null) return failed(this.options.texts.unavailable);
    return result(output);
  }

  private current(): Session {
    if (!this.session || this.session.closed) this.session = this.start();
    return this.session;
  }

  private start(): Session {
    const session: Session = { worker: null, ready: Promise.resolve('failed'), waiting: new Map(), closed: false };
    session.ready = new Promise<LoadOutcome>((resolve) => {
      let settled = false;
      const timers: { load?: ReturnType<typeof setTimeout> } = {};
      const settle = (outcome: LoadOutcome, why?: unknown) => {
        if (settled) return;
        settled = true;
        clearTimeout(timers.load);
        if (outcome !== 'ready') {
          if (why !== undefined) console.error('A code runtime did not load:', why);
          this.close(session);
        }
        resolve(outcome);
      };
      let worker: Worker;
      try {
        worker = this.options.createWorker();
      } catch (error) {
        settle('failed', error);
        return;
      }
      session.worker = worker;
      timers.load = setTimeout(() => settle('timed-out', 'no answer in time'), this.options.loadLimitMs());
      worker.onmessage = (event: MessageEvent<RunnerReply>) => {
        const reply = event.data;
        if (!reply || typeof reply !== 'object') return;
        if (reply.type === 'ready') settle('ready');
        else if (reply.type === 'failed') settle('failed', reply.message);
        else if (reply.type === 'result') {
          // Only the run that asked for this id takes the reply.
          const waiter = session.waiting.get(reply.id);
          if (!waiter) return;
          session.waiting.delete(reply.id);
          waiter({ ok: reply.ok === true, stdout: String(reply.stdout ?? ''), stderr: String(reply.stderr ?? '') });
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        if (!settled) settle('failed', event.message || 'the worker failed');
        else this.close(session);
      };
      this.options
        .folder()
        .then((folder) => {
          if (!session.closed) worker.postMessage({ type: 'load', baseUrl: folder } satisfies RunnerRequest);
        })
        .catch((error: unknown) => settle('failed', error));
    });
    return session;
  }

  // Ends the worker; runs still waiting on it fail, and the next run starts a new worker.
  private close(session: Session): void {
    if (!session.closed) {
      session.closed = true;
      session.worker?.terminate();
    }
    for (const waiter of session.waiting.values()) waiter(null);
    session.waiting.clear();
    this.forget(session);
  }

  private forget(session: Session): void {
    if (this.session === session) this.session = null;
  }
}
