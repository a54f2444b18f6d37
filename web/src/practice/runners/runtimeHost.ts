// The page's side of a Python or SQL runner. The runtime runs in a service of the program: a page
// out of sight in a web process of its own, where every run gets a fresh worker. Each run asks
// the service to load the runtime (at once when a loaded worker is waiting), then to run the
// code; the program keeps both limits, and past one it ends the service's process, which stops
// the work for real, and starts the page again. The next run then loads the runtime afresh.
import type { ServiceOutcome } from '../../bridge';
import type { RunOutput, RunResult, ServiceReply, ServiceRequest } from './types';

export interface RuntimeTexts {
  loadTimedOut: string;
  unavailable: string;
  runTimedOut: string;
}

export interface RuntimeHostOptions {
  // One request to the runtime's service; rejects when the service cannot answer.
  request: (message: ServiceRequest, limitMs: number) => Promise<ServiceOutcome>;
  // The runtime's folder, ending in "/".
  folder: () => Promise<string>;
  loadLimitMs: () => number;
  texts: RuntimeTexts;
  now?: () => number;
}

type LoadOutcome = 'ready' | 'timed-out' | 'failed';

function replyOf(outcome: ServiceOutcome): ServiceReply | null {
  if (outcome.timedOut) return null;
  const reply = outcome.reply as ServiceReply | null;
  return reply && typeof reply === 'object' ? reply : null;
}

export class RuntimeHost {
  private loading: Promise<LoadOutcome> | null = null;
  private readonly now: () => number;

  constructor(private readonly options: RuntimeHostOptions) {
    this.now = options.now ?? (() => performance.now());
  }

  // Has the service load the runtime, so that a worker is ready for the next run. Settles (and
  // never rejects) once that load is over, whatever its outcome.
  async preload(): Promise<void> {
    await this.load();
  }

  async run(code: string, limitMs: number): Promise<RunResult> {
    const started = this.now();
    const result = (output: RunOutput, timedOut = false): RunResult => ({
      ...output,
      timedOut,
      durationMs: Math.max(0, Math.round(this.now() - started)),
    });
    const failed = (stderr: string, timedOut = false) => result({ ok: false, stdout: '', stderr }, timedOut);

    const loaded = await this.load();
    if (loaded === 'timed-out') return failed(this.options.texts.loadTimedOut);
    if (loaded !== 'ready') return failed(this.options.texts.unavailable);
    let outcome: ServiceOutcome;
    try {
      outcome = await this.options.request({ type: 'run', code }, limitMs);
    } catch (error) {
      console.error('A code runtime failed:', error);
      return failed(this.options.texts.unavailable);
    }
    if (outcome.timedOut) {
      // The program has ended the service's process and loads its page again: the runtime loads
      // there now, so that the next run (the code fixed, most often) need not wait for all of it.
      void this.preload();
      return failed(this.options.texts.runTimedOut, true);
    }
    const reply = replyOf(outcome);
    if (reply?.type !== 'result') {
      console.error('A code runtime failed:', reply?.type === 'failed' ? reply.message : reply);
      return failed(this.options.texts.unavailable);
    }
    return result({ ok: reply.ok === true, stdout: String(reply.stdout ?? ''), stderr: String(reply.stderr ?? '') });
  }

  // Loads at the same time share one request.
  private load(): Promise<LoadOutcome> {
    this.loading ??= this.loadOnce().finally(() => {
      this.loading = null;
    });
    return this.loading;
  }

  private async loadOnce(): Promise<LoadOutcome> {
    let outcome: ServiceOutcome;
    try {
      const baseUrl = await this.options.folder();
      outcome = await this.options.request({ type: 'load', baseUrl }, this.options.loadLimitMs());
    } catch (error) {
      console.error('A code runtime did not load:', error);
      return 'failed';
    }
    if (outcome.timedOut) return 'timed-out';
    const reply = replyOf(outcome);
    if (reply?.type === 'ready') return 'ready';
    console.error('A code runtime did not load:', reply?.type === 'failed' ? reply.message : reply);
    return 'failed';
  }
}
