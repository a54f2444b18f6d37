// What the service page of a Python or SQL runner does with its requests. Every run gets a worker
// of its own, with an interpreter nobody has used, and the worker is ended when the run has its
// result: nothing a run leaves behind (a timer, a pending promise, a patched built-in, a file) can
// answer for or change a later run. So that a run need not wait for a load, the next worker loads
// while nobody asks for it (the spare). What every worker needs of the runtime is fetched once
// and handed to each: the compiled module (so each worker also runs the code that the engine
// optimised in the ones before it) and the standard library. A Python worker starts from a
// snapshot of a started interpreter's memory, made before anything ran in it: the one shipped
// with the runtime, or else one the first worker makes of itself. The snapshot is lent to the
// worker that loads and comes back with its answer, before any code runs there, so only one
// copy is held. A SQL worker's snapshot is an image of the sample database, made by the first
// worker before anything ran in it, from which each later worker opens its own copy.
//
// Time limits are not kept here: the program ends this page's web process when a request runs
// past its limit, which stops whatever a worker was running.
import type { RunOutput, RuntimeWorkerReply, RuntimeWorkerRequest, ServiceReply, ServiceRequest, SharedRuntime } from './types';

export interface RuntimeKind {
  createWorker(): Worker;
  // What its workers can take from this page instead of loading it themselves.
  share(baseUrl: string): Promise<SharedRuntime>;
  // Whether a worker can start from a snapshot that an earlier one made: of a loaded interpreter
  // (Python), of the built sample database (SQL).
  snapshots: boolean;
  // A snapshot to start the first worker from, made before this program ran; null when there is none.
  startingSnapshot?(baseUrl: string): Promise<Uint8Array | null>;
}

// Each of stdout and stderr is cut to this many characters: the reply crosses the program.
export const MAX_OUTPUT_CHARS = 2_000_000;

// `retry`: the load failed on a snapshot that will not be lent again, so a worker that starts
// afresh may well load.
type Loaded = { ok: true } | { ok: false; message: string; retry?: boolean };

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function cutOutput(text: string): string {
  if (text.length <= MAX_OUTPUT_CHARS) return text;
  return `${text.slice(0, MAX_OUTPUT_CHARS)}\n… (${text.length - MAX_OUTPUT_CHARS} more characters not shown)\n`;
}

// One worker and its one run. Messages nobody waits for are dropped.
class RunWorker {
  private waiting: ((reply: RuntimeWorkerReply) => void) | null = null;

  constructor(private readonly worker: Worker) {
    worker.onmessage = (event: MessageEvent<RuntimeWorkerReply>) => {
      const reply = event.data;
      if (reply && typeof reply === 'object') this.settle(reply);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      this.settle({ type: 'failed', message: event.message || 'the worker failed' });
    };
  }

  ask(request: RuntimeWorkerRequest, expect: RuntimeWorkerReply['type'], transfer: Transferable[] = []): Promise<RuntimeWorkerReply> {
    return new Promise((resolve) => {
      this.waiting = (reply) => {
        if (reply.type !== expect && reply.type !== 'failed') return;
        this.waiting = null;
        resolve(reply);
      };
      try {
        this.worker.postMessage(request, transfer);
      } catch (error) {
        this.settle({ type: 'failed', message: messageOf(error) });
      }
    });
  }

  end(): void {
    this.waiting = null;
    this.worker.terminate();
  }

  private settle(reply: RuntimeWorkerReply): void {
    this.waiting?.(reply);
  }
}

interface Spare {
  worker: RunWorker | null;
  baseUrl: string;
  loaded: Promise<Loaded>;
}

export class RunnerPool {
  private spare: Spare | null = null;
  private baseUrl: string | null = null;
  private shared: { baseUrl: string; parts: Promise<SharedRuntime> } | null = null;
  // The snapshot, unless a loading worker has it.
  private snapshot: { baseUrl: string; bytes: Uint8Array } | null = null;
  private lent = false;
  private noSnapshot = false;
  // The folder whose starting snapshot has been asked for.
  private startingFor: string | null = null;
  // Whether a worker of this runtime has loaded before: a load that fails then is tried once more.
  private loadedOnce = false;

  constructor(private readonly kind: RuntimeKind) {}

  handle(message: unknown): Promise<ServiceReply> {
    const request = message as ServiceRequest | null;
    if (request?.type === 'load' && typeof request.baseUrl === 'string') return this.load(request.baseUrl);
    if (request?.type === 'run' && typeof request.code === 'string') return this.run(request.code);
    return Promise.resolve({ type: 'failed', message: 'not a request of the code runners' });
  }

  // Ready once a worker for the runtime in `baseUrl` has loaded (at once when the spare has).
  async load(baseUrl: string): Promise<ServiceReply> {
    this.baseUrl = baseUrl;
    let loaded = await this.spareFor(baseUrl).loaded;
    if (!loaded.ok && (this.loadedOnce || loaded.retry)) {
      console.warn('A runner worker did not load; trying another:', loaded.message);
      loaded = await this.spareFor(baseUrl).loaded;
    }
    if (loaded.ok) this.loadedOnce = true;
    return loaded.ok ? { type: 'ready' } : { type: 'failed', message: loaded.message };
  }

  async run(code: string): Promise<ServiceReply> {
    const baseUrl = this.baseUrl;
    if (baseUrl === null) return { type: 'failed', message: 'the runtime has not been loaded' };
    // The run takes the spare (or a worker of its own, when another run took it).
    const spare = this.spareFor(baseUrl);
    this.spare = null;
    const loaded = await spare.loaded;
    if (!loaded.ok || !spare.worker) return { type: 'failed', message: loaded.ok ? 'the worker is gone' : loaded.message };
    const worker = spare.worker;
    let reply: RuntimeWorkerReply;
    try {
      reply = await worker.ask({ type: 'run', code }, 'result');
    } finally {
      worker.end();
      this.spareFor(baseUrl);
    }
    if (reply.type !== 'result') return { type: 'failed', message: reply.type === 'failed' ? reply.message : 'no result' };
    const output: RunOutput = { ok: reply.ok === true, stdout: cutOutput(String(reply.stdout ?? '')), stderr: cutOutput(String(reply.stderr ?? '')) };
    return { type: 'result', ...output };
  }

  // The spare for `baseUrl`, started now when there is none (a spare for another folder is ended).
  private spareFor(baseUrl: string): Spare {
    if (this.spare && this.spare.baseUrl !== baseUrl) {
      this.spare.worker?.end();
      this.spare = null;
    }
    if (this.spare) return this.spare;
    const spare = this.start(baseUrl);
    // A worker that could not be made is tried again by the next request.
    if (spare.worker) this.spare = spare;
    return spare;
  }

  private start(baseUrl: string): Spare {
    let worker: RunWorker | null = null;
    try {
      worker = new RunWorker(this.kind.createWorker());
    } catch (error) {
      return { worker: null, baseUrl, loaded: Promise.resolve({ ok: false, message: messageOf(error) }) };
    }
    const spare: Spare = { worker, baseUrl, loaded: Promise.resolve({ ok: true }) };
    spare.loaded = this.loadOn(worker, baseUrl).then((loaded) => {
      if (!loaded.ok) {
        worker.end();
        if (this.spare === spare) this.spare = null;
      }
      return loaded;
    });
    return spare;
  }

  private async loadOn(worker: RunWorker, baseUrl: string): Promise<Loaded> {
    const [shared] = await Promise.all([this.sharedFor(baseUrl), this.startingSnapshot(baseUrl)]);
    const own = this.kind.snapshots && !this.lent && this.snapshot?.baseUrl === baseUrl ? this.snapshot.bytes : undefined;
    // While another worker has the snapshot, this one starts afresh (two loads at once are rare).
    const makeSnapshot = this.kind.snapshots && !own && !this.lent && !this.noSnapshot;
    if (own) this.lent = true;
    const reply = await worker.ask({ type: 'load', baseUrl, shared, ...(own ? { snapshot: own } : { makeSnapshot }) }, 'ready', own ? [own.buffer] : []);
    if (own) this.lent = false;
    const back = reply.type === 'ready' || reply.type === 'failed' ? reply.snapshot : undefined;
    if (reply.type === 'ready') {
      if (back) this.snapshot = { baseUrl, bytes: back };
      else if (own) this.snapshot = null;
      // An interpreter that cannot make one is not asked again.
      else if (makeSnapshot) this.noSnapshot = true;
      return { ok: true };
    }
    // A snapshot that did not start is not tried again: the next worker starts afresh.
    if (own) this.snapshot = null;
    return { ok: false, message: reply.type === 'failed' ? reply.message : 'the runtime did not load', retry: own !== undefined };
  }

  // The first worker of a folder starts from the runtime's own snapshot when it has one (asked
  // for once: a snapshot that fails is dropped, and the workers make their own).
  private async startingSnapshot(baseUrl: string): Promise<void> {
    if (!this.kind.snapshots || !this.kind.startingSnapshot || this.startingFor === baseUrl || this.snapshot?.baseUrl === baseUrl) return;
    this.startingFor = baseUrl;
    let bytes: Uint8Array | null = null;
    try {
      bytes = await this.kind.startingSnapshot(baseUrl);
    } catch (error) {
      console.warn('No snapshot of the runtime to start from:', messageOf(error));
    }
    if (bytes && !this.snapshot && !this.lent) this.snapshot = { baseUrl, bytes };
  }

  // Sharing only saves time: when the parts cannot be had, each worker loads them itself (and
  // says what is wrong, if anything is).
  private async sharedFor(baseUrl: string): Promise<SharedRuntime | undefined> {
    let shared = this.shared;
    if (shared?.baseUrl !== baseUrl) {
      const parts = this.kind.share(baseUrl);
      shared = this.shared = { baseUrl, parts };
      parts.catch(() => {
        if (this.shared?.parts === parts) this.shared = null;
      });
    }
    try {
      return await shared.parts;
    } catch (error) {
      console.warn('The runtime is loaded by each worker:', messageOf(error));
      return undefined;
    }
  }
}
