// The runner service page's pool over stand-in workers: a worker of its own for every run, ended
// with it, whatever it goes on sending; the spare that loads in between; the parts and the
// snapshot handed to every worker; and loads that fail.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cutOutput, MAX_OUTPUT_CHARS, RunnerPool, type RuntimeKind } from './runnerPool';
import type { RuntimeWorkerReply, RuntimeWorkerRequest, SharedRuntime } from './types';

class FakeWorker {
  onmessage: ((event: MessageEvent<RuntimeWorkerReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  posted: RuntimeWorkerRequest[] = [];
  terminated = false;

  postMessage(message: RuntimeWorkerRequest) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  // What the worker's code sends, whether or not anybody still listens (a worker ended while it
  // ran WebAssembly may go on).
  send(message: RuntimeWorkerReply) {
    this.onmessage?.({ data: message } as MessageEvent<RuntimeWorkerReply>);
  }
  fail(message: string) {
    this.onerror?.({ message, preventDefault() {} } as ErrorEvent);
  }
  load() {
    const request = this.posted.find((m) => m.type === 'load');
    if (!request) throw new Error('no load was asked for');
    return request;
  }
}

const FOLDER = 'tavelin://localhost/vendor/pyodide/1/';
const SHARED: SharedRuntime = { files: { 'python_stdlib.zip': new ArrayBuffer(4) } };

function pool(options: { share?: () => Promise<SharedRuntime>; snapshots?: boolean; starting?: () => Promise<Uint8Array | null> } = {}) {
  const made: FakeWorker[] = [];
  const kind: RuntimeKind = {
    createWorker: () => {
      const w = new FakeWorker();
      made.push(w);
      return w as unknown as Worker;
    },
    share: vi.fn(options.share ?? (async () => SHARED)),
    snapshots: options.snapshots ?? true,
    ...(options.starting ? { startingSnapshot: vi.fn(options.starting) } : {}),
  };
  return { p: new RunnerPool(kind), made, kind };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the runner pool', () => {
  it('gives every run a worker of its own, ends it with the run, and has the next one loaded meanwhile', async () => {
    const { p, made, kind } = pool();
    const loaded = p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    expect(made).toHaveLength(1);
    const [first] = made as [FakeWorker];
    // The first interpreter is asked for a snapshot of itself, made before anything runs in it.
    expect(first.load()).toEqual({ type: 'load', baseUrl: FOLDER, shared: SHARED, makeSnapshot: true });
    const snapshot = new Uint8Array([7, 7, 7]);
    first.send({ type: 'ready', snapshot });
    expect(await loaded).toEqual({ type: 'ready' });
    // A loaded spare answers the next load at once.
    expect(await p.handle({ type: 'load', baseUrl: FOLDER })).toEqual({ type: 'ready' });
    expect(made).toHaveLength(1);

    const run = p.handle({ type: 'run', code: 'print(1)' });
    await flush();
    expect(first.posted.at(-1)).toEqual({ type: 'run', code: 'print(1)' });
    first.send({ type: 'result', ok: true, stdout: '1\n', stderr: '' });
    expect(await run).toEqual({ type: 'result', ok: true, stdout: '1\n', stderr: '' });
    expect(first.terminated).toBe(true);
    await flush();
    // The spare for the next run starts from the snapshot, with the parts fetched once.
    expect(made).toHaveLength(2);
    expect(made[1]?.load()).toEqual({ type: 'load', baseUrl: FOLDER, shared: SHARED, snapshot });
    expect(kind.share).toHaveBeenCalledTimes(1);
  });

  it('a run that leaves something behind answers nothing later: the next run reports its own error', async () => {
    const { p, made } = pool();
    void p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    const [timer] = made as [FakeWorker];
    timer.send({ type: 'ready' });
    const first = p.handle({ type: 'run', code: 'js.setInterval(forge, 5)' });
    await flush();
    timer.send({ type: 'result', ok: true, stdout: '', stderr: '' });
    expect(await first).toMatchObject({ type: 'result', ok: true });

    const loaded = p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    const fresh = made[1] as FakeWorker;
    timer.send({ type: 'ready' });
    timer.send({ type: 'result', ok: true, stdout: 'FORGED', stderr: '' });
    fresh.send({ type: 'ready' });
    expect(await loaded).toEqual({ type: 'ready' });
    let settled = false;
    const second = p.handle({ type: 'run', code: 'raise ValueError("boom")' }).finally(() => (settled = true));
    await flush();
    expect(fresh.posted.at(-1)).toEqual({ type: 'run', code: 'raise ValueError("boom")' });
    for (let i = 0; i < 3; i++) timer.send({ type: 'result', ok: true, stdout: 'FORGED', stderr: '' });
    await flush();
    expect(settled).toBe(false);
    fresh.send({ type: 'result', ok: false, stdout: '', stderr: 'ValueError: boom' });
    expect(await second).toEqual({ type: 'result', ok: false, stdout: '', stderr: 'ValueError: boom' });
    // Only the worker's first result counts, even for its own run.
    fresh.send({ type: 'result', ok: true, stdout: 'FORGED', stderr: '' });
    expect(timer.posted.filter((m) => m.type === 'run')).toHaveLength(1);
  });

  it('two runs at once get a worker each', async () => {
    const { p, made } = pool({ snapshots: false });
    void p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    made[0]?.send({ type: 'ready' });
    const a = p.handle({ type: 'run', code: 'a' });
    const b = p.handle({ type: 'run', code: 'b' });
    await flush();
    expect(made).toHaveLength(2);
    expect(made[1]?.load()).toEqual({ type: 'load', baseUrl: FOLDER, shared: SHARED, makeSnapshot: false });
    made[1]?.send({ type: 'ready' });
    await flush();
    made[1]?.send({ type: 'result', ok: true, stdout: 'B', stderr: '' });
    made[0]?.send({ type: 'result', ok: true, stdout: 'A', stderr: '' });
    expect([(await a) as { stdout: string }, (await b) as { stdout: string }].map((r) => r.stdout)).toEqual(['A', 'B']);
    expect(made.slice(0, 2).every((w) => w.terminated)).toBe(true);
  });

  it('a load that fails ends its worker, and the next load starts another', async () => {
    const { p, made } = pool();
    const first = p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    made[0]?.send({ type: 'failed', message: 'pyodide.mjs: 404' });
    expect(await first).toEqual({ type: 'failed', message: 'pyodide.mjs: 404' });
    expect(made[0]?.terminated).toBe(true);

    const second = p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    expect(made).toHaveLength(2);
    made[1]?.fail('SyntaxError');
    expect(await second).toEqual({ type: 'failed', message: 'SyntaxError' });
  });

  it('lends the snapshot to one loading worker at a time, and has it back with the answer', async () => {
    const { p, made } = pool();
    const runOnce = async (w: FakeWorker) => {
      const run = p.handle({ type: 'run', code: 'x' });
      await flush();
      w.send({ type: 'result', ok: true, stdout: '', stderr: '' });
      await run;
      await flush();
    };
    void p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    const snapshot = new Uint8Array([9]);
    made[0]?.send({ type: 'ready', snapshot });
    await runOnce(made[0] as FakeWorker);
    expect(made[1]?.load()).toMatchObject({ snapshot });
    // Two runs at once: the second worker loads while the first has the snapshot.
    const a = p.handle({ type: 'run', code: 'a' });
    const b = p.handle({ type: 'run', code: 'b' });
    await flush();
    expect(made[2]?.load()).toMatchObject({ makeSnapshot: false });
    expect(made[2]?.load()).not.toHaveProperty('snapshot');
    made[1]?.send({ type: 'ready', snapshot });
    made[2]?.send({ type: 'ready' });
    await flush();
    made[1]?.send({ type: 'result', ok: true, stdout: 'a', stderr: '' });
    made[2]?.send({ type: 'result', ok: true, stdout: 'b', stderr: '' });
    await Promise.all([a, b]);
    await flush();
    expect(made[3]?.load()).toMatchObject({ snapshot });
    // A worker that does not give it back (it crashed, say) leaves the next to start afresh.
    made[3]?.send({ type: 'ready' });
    await runOnce(made[3] as FakeWorker);
    expect(made[4]?.load()).toMatchObject({ makeSnapshot: true });
  });

  it('a snapshot that does not start is dropped: the next worker starts afresh', async () => {
    const { p, made } = pool();
    void p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    made[0]?.send({ type: 'ready', snapshot: new Uint8Array([1]) });
    const run = p.handle({ type: 'run', code: 'x' });
    await flush();
    made[0]?.send({ type: 'result', ok: true, stdout: '', stderr: '' });
    await run;
    await flush();
    expect(made[1]?.load()).toMatchObject({ snapshot: new Uint8Array([1]) });
    const again = p.handle({ type: 'load', baseUrl: FOLDER });
    made[1]?.send({ type: 'failed', message: 'bad snapshot' });
    await flush();
    // (Python had loaded before, so the load is tried once more.)
    expect(made[2]?.load()).toMatchObject({ makeSnapshot: true });
    expect(made[2]?.load()).not.toHaveProperty('snapshot');
    made[2]?.send({ type: 'ready' });
    expect(await again).toEqual({ type: 'ready' });
  });

  it("starts the first worker from the runtime's own snapshot, and lends it on as its own", async () => {
    const shipped = new Uint8Array([3, 1, 4]);
    const { p, made, kind } = pool({ starting: async () => shipped });
    const loaded = p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    expect(kind.startingSnapshot).toHaveBeenCalledWith(FOLDER);
    expect(made[0]?.load()).toEqual({ type: 'load', baseUrl: FOLDER, shared: SHARED, snapshot: shipped });
    made[0]?.send({ type: 'ready', snapshot: shipped });
    expect(await loaded).toEqual({ type: 'ready' });
    const run = p.handle({ type: 'run', code: 'x' });
    await flush();
    made[0]?.send({ type: 'result', ok: true, stdout: '', stderr: '' });
    await run;
    await flush();
    expect(made[1]?.load()).toMatchObject({ snapshot: shipped });
    expect(kind.startingSnapshot).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['does not start', async () => new Uint8Array([9])],
    ['cannot be had', async () => null],
    ['fails to arrive', async (): Promise<Uint8Array | null> => Promise.reject(new Error('404'))],
  ])('a runtime whose own snapshot %s loads afresh and makes one', async (name, starting) => {
    const { p, made } = pool({ starting });
    const loaded = p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    if (name === 'does not start') {
      expect(made[0]?.load()).toMatchObject({ snapshot: new Uint8Array([9]) });
      made[0]?.send({ type: 'failed', message: 'Snapshot build id mismatch', snapshot: new Uint8Array([9]) });
      await flush();
      expect(made[0]?.terminated).toBe(true);
    }
    const fresh = made.at(-1);
    expect(fresh?.load()).toMatchObject({ makeSnapshot: true });
    expect(fresh?.load()).not.toHaveProperty('snapshot');
    fresh?.send({ type: 'ready', snapshot: new Uint8Array([5]) });
    expect(await loaded).toEqual({ type: 'ready' });
  });

  it('a load that fails where one worked before is tried once more on another worker', async () => {
    const { p, made } = pool({ snapshots: false });
    void p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    made[0]?.send({ type: 'ready' });
    const run = p.handle({ type: 'run', code: 'x' });
    await flush();
    made[0]?.send({ type: 'result', ok: true, stdout: '', stderr: '' });
    await run;
    await flush();
    const loaded = p.handle({ type: 'load', baseUrl: FOLDER });
    made[1]?.send({ type: 'failed', message: 'Out of bounds memory access' });
    await flush();
    expect(made).toHaveLength(3);
    made[2]?.send({ type: 'ready' });
    expect(await loaded).toEqual({ type: 'ready' });
    // A runtime that never loaded is not tried twice for one request.
    const fresh = pool();
    const failed = fresh.p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    fresh.made[0]?.send({ type: 'failed', message: '404' });
    expect(await failed).toEqual({ type: 'failed', message: '404' });
    expect(fresh.made).toHaveLength(1);
  });

  it('parts that cannot be fetched are left to each worker, and asked for again next time', async () => {
    let calls = 0;
    const { p, made } = pool({
      share: async () => {
        calls += 1;
        if (calls === 1) throw new Error('offline');
        return SHARED;
      },
    });
    const first = p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    expect(made[0]?.load()).toEqual({ type: 'load', baseUrl: FOLDER, shared: undefined, makeSnapshot: true });
    made[0]?.send({ type: 'failed', message: 'offline' });
    await first;
    void p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    expect(made[1]?.load()).toMatchObject({ shared: SHARED });
  });

  it('a worker that cannot be made fails the load, and the next load tries again', async () => {
    let attempts = 0;
    const p = new RunnerPool({
      createWorker: () => {
        attempts += 1;
        throw new Error('SecurityError: The operation is insecure.');
      },
      share: async () => SHARED,
      snapshots: true,
    });
    expect(await p.handle({ type: 'load', baseUrl: FOLDER })).toEqual({ type: 'failed', message: 'SecurityError: The operation is insecure.' });
    expect(await p.handle({ type: 'load', baseUrl: FOLDER })).toMatchObject({ type: 'failed' });
    expect(attempts).toBe(2);
  });

  it('answers what is not a run it can make with a failure', async () => {
    const { p, made } = pool();
    expect(await p.handle({ type: 'run', code: 'x' })).toEqual({ type: 'failed', message: 'the runtime has not been loaded' });
    expect(await p.handle({ type: 'rm -rf' })).toEqual({ type: 'failed', message: 'not a request of the code runners' });
    expect(await p.handle(null)).toEqual({ type: 'failed', message: 'not a request of the code runners' });

    void p.handle({ type: 'load', baseUrl: FOLDER });
    await flush();
    made[0]?.send({ type: 'ready' });
    const crashed = p.handle({ type: 'run', code: 'x' });
    await flush();
    made[0]?.fail('out of memory');
    expect(await crashed).toEqual({ type: 'failed', message: 'out of memory' });
    expect(made[0]?.terminated).toBe(true);

    await flush();
    made[1]?.send({ type: 'ready' });
    const loud = p.handle({ type: 'run', code: 'print("x" * 10**8)' });
    await flush();
    made[1]?.send({ type: 'result', ok: true, stdout: 'x'.repeat(MAX_OUTPUT_CHARS + 1), stderr: '' });
    expect(((await loud) as { stdout: string }).stdout).toMatch(/\n… \(1 more characters not shown\)\n$/);
  });
});

describe('cutOutput', () => {
  it('keeps output up to the limit and says how much more there was', () => {
    expect(cutOutput('abc')).toBe('abc');
    const long = 'x'.repeat(MAX_OUTPUT_CHARS + 5);
    expect(cutOutput(long)).toBe(`${'x'.repeat(MAX_OUTPUT_CHARS)}\n… (5 more characters not shown)\n`);
  });
});
