// The page's side of the runner workers over stand-in workers: limits, discarded workers, and
// replies that are not the run's own.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RuntimeHost, type RuntimeTexts } from './runtimeHost';
import type { RunnerReply, RunnerRequest } from './types';

class FakeWorker {
  static made: FakeWorker[] = [];
  onmessage: ((event: MessageEvent<RunnerReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  posted: RunnerRequest[] = [];
  terminated = false;

  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(message: RunnerRequest) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  reply(message: RunnerReply) {
    this.onmessage?.({ data: message } as MessageEvent<RunnerReply>);
  }
  fail(message: string) {
    this.onerror?.({ message, preventDefault() {} } as ErrorEvent);
  }
  runs() {
    return this.posted.filter((m): m is Extract<RunnerRequest, { type: 'run' }> => m.type === 'run');
  }
}

vi.mock('./workers', () => ({
  createJavaScriptWorker: () => new FakeWorker(),
  createPythonWorker: () => new FakeWorker(),
  createSqlWorker: () => new FakeWorker(),
}));

const TEXTS: RuntimeTexts = { loadTimedOut: 'load timed out', unavailable: 'unavailable', runTimedOut: 'run timed out' };

function host(loadLimitMs = 1000) {
  return new RuntimeHost({
    createWorker: () => new FakeWorker() as unknown as Worker,
    folder: async () => 'tavelin://localhost/vendor/x/1/',
    loadLimitMs: () => loadLimitMs,
    texts: TEXTS,
  });
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  FakeWorker.made = [];
  // Failed loads are reported on the console.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a long-lived runtime worker', () => {
  it('loads once from the runtime folder, then takes only the reply with its own id', async () => {
    const h = host();
    h.preload();
    h.preload();
    await flush();
    expect(FakeWorker.made).toHaveLength(1);
    const [w] = FakeWorker.made as [FakeWorker];
    expect(w.posted).toEqual([{ type: 'load', baseUrl: 'tavelin://localhost/vendor/x/1/' }]);
    w.reply({ type: 'ready' });

    const first = h.run('a', 5000);
    const second = h.run('b', 5000);
    await flush();
    const [a, b] = w.runs();
    if (!a || !b) throw new Error('both runs should have been sent');
    expect(a.id).not.toBe(b.id);
    w.reply({ type: 'result', id: b.id, ok: true, stdout: 'from b', stderr: '' });
    w.reply({ type: 'result', id: 999, ok: true, stdout: 'stray', stderr: '' });
    w.reply({ type: 'result', id: a.id, ok: false, stdout: 'from a', stderr: 'err' });
    expect(await first).toMatchObject({ ok: false, stdout: 'from a', stderr: 'err', timedOut: false });
    expect(await second).toMatchObject({ ok: true, stdout: 'from b', timedOut: false });
    // A late reply to a finished run changes nothing.
    w.reply({ type: 'result', id: a.id, ok: true, stdout: 'again', stderr: '' });
    expect(FakeWorker.made).toHaveLength(1);
  });

  it('a load that fails discards the worker; the next run loads again', async () => {
    const h = host();
    const run = h.run('x', 5000);
    await flush();
    FakeWorker.made[0]?.reply({ type: 'failed', message: '404' });
    expect(await run).toMatchObject({ ok: false, stdout: '', stderr: 'unavailable', timedOut: false });
    expect(FakeWorker.made[0]?.terminated).toBe(true);

    const retry = h.run('x', 5000);
    await flush();
    expect(FakeWorker.made).toHaveLength(2);
    FakeWorker.made[1]?.fail('script error');
    expect((await retry).stderr).toBe('unavailable');
  });

  it('a load that never answers times out with its own text', async () => {
    const h = host(3000);
    let settled = false;
    const run = h.run('x', 5000).finally(() => (settled = true));
    await vi.advanceTimersByTimeAsync(2999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await run).toMatchObject({ ok: false, stderr: 'load timed out', timedOut: false });
    expect(FakeWorker.made[0]?.terminated).toBe(true);
  });

  it('a run past its limit kills the worker, fails the runs waiting on it, and the next run starts a new one', async () => {
    const h = host();
    h.preload();
    await flush();
    FakeWorker.made[0]?.reply({ type: 'ready' });
    const endless = h.run('while True: pass', 2000);
    const queued = h.run('print(1)', 10_000);
    await vi.advanceTimersByTimeAsync(2000);
    expect(await endless).toMatchObject({ ok: false, stdout: '', stderr: 'run timed out', timedOut: true, durationMs: 2000 });
    expect(await queued).toMatchObject({ ok: false, stderr: 'unavailable', timedOut: false });
    expect(FakeWorker.made[0]?.terminated).toBe(true);

    const next = h.run('print(2)', 2000);
    await flush();
    expect(FakeWorker.made).toHaveLength(2);
    const w = FakeWorker.made[1] as FakeWorker;
    w.reply({ type: 'ready' });
    await flush();
    w.reply({ type: 'result', id: (w.runs()[0] as { id: number }).id, ok: true, stdout: '2\n', stderr: '' });
    expect(await next).toMatchObject({ ok: true, stdout: '2\n' });
  });

  it('a worker that cannot be made gives an unavailable run, and the next run tries again', async () => {
    let attempts = 0;
    const h = new RuntimeHost({
      createWorker: () => {
        attempts += 1;
        throw new Error('SecurityError');
      },
      folder: async () => '/',
      loadLimitMs: () => 1000,
      texts: TEXTS,
    });
    expect((await h.run('x', 1000)).stderr).toBe('unavailable');
    expect((await h.run('x', 1000)).stderr).toBe('unavailable');
    expect(attempts).toBe(2);
  });
});

describe('the JavaScript runner', () => {
  it('makes a worker per run and ends it whatever happens', async () => {
    const { runJavaScript } = await import('./runJavaScript');
    const done = runJavaScript('console.log(1)');
    const w = FakeWorker.made[0] as FakeWorker;
    const [request] = w.runs();
    if (!request) throw new Error('the run should have been sent');
    expect(request.code).toBe('console.log(1)');
    w.reply({ type: 'result', id: request.id + 1, ok: true, stdout: 'not mine', stderr: '' });
    w.reply({ type: 'result', id: request.id, ok: true, stdout: '1', stderr: '' });
    expect(await done).toMatchObject({ ok: true, stdout: '1', timedOut: false });
    expect(w.terminated).toBe(true);

    const endless = runJavaScript('while (true) {}', 1500);
    await vi.advanceTimersByTimeAsync(1500);
    expect(await endless).toMatchObject({ ok: false, stdout: '', stderr: 'Timed out after 1500ms (infinite loop or too slow).', timedOut: true });
    expect(FakeWorker.made[1]?.terminated).toBe(true);

    const broken = runJavaScript('x');
    FakeWorker.made[2]?.fail('');
    expect(await broken).toMatchObject({ ok: false, stderr: 'Worker failed to run the code.' });
    expect(FakeWorker.made[2]?.terminated).toBe(true);
  });
});
