// The page's side of the Python and SQL runners over a stand-in service (the program keeps the
// limits and answers timedOut past them), and the JavaScript runner over stand-in workers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ServiceOutcome } from '../../bridge';
import { RuntimeHost, type RuntimeTexts } from './runtimeHost';
import type { RunnerReply, RunnerRequest, ServiceRequest } from './types';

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
}

vi.mock('./workers', () => ({
  createJavaScriptWorker: () => new FakeWorker(),
  createPythonWorker: () => new FakeWorker(),
  createSqlWorker: () => new FakeWorker(),
}));

const TEXTS: RuntimeTexts = { loadTimedOut: 'load timed out', unavailable: 'unavailable', runTimedOut: 'run timed out' };
const FOLDER = 'tavelin://localhost/vendor/x/1/';

// A service whose answers the test gives, one request at a time.
class FakeService {
  requests: { message: ServiceRequest; limitMs: number; answer: (o: ServiceOutcome) => void; refuse: (e: unknown) => void }[] = [];
  request = (message: ServiceRequest, limitMs: number) => new Promise<ServiceOutcome>((answer, refuse) => this.requests.push({ message, limitMs, answer, refuse }));
  last() {
    const r = this.requests.at(-1);
    if (!r) throw new Error('no request was made');
    return r;
  }
  reply(value: unknown) {
    this.last().answer({ timedOut: false, reply: value });
  }
  timeOut() {
    this.last().answer({ timedOut: true });
  }
}

function host(service: FakeService, loadLimitMs = 90_000) {
  let clock = 0;
  const h = new RuntimeHost({ request: service.request, folder: async () => FOLDER, loadLimitMs: () => loadLimitMs, texts: TEXTS, now: () => clock });
  return { h, advance: (ms: number) => (clock += ms) };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  FakeWorker.made = [];
  // Failed loads and runs are reported on the console.
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a Python or SQL run through its service', () => {
  it('loads the runtime from its folder under the load limit, then runs the code under its own', async () => {
    const service = new FakeService();
    const { h, advance } = host(service);
    h.preload();
    const run = h.run('print(1)', 5000);
    await flush();
    // The preload and the run wait on one load.
    expect(service.requests.map((r) => [r.message, r.limitMs])).toEqual([[{ type: 'load', baseUrl: FOLDER }, 90_000]]);
    service.reply({ type: 'ready' });
    await flush();
    expect(service.last().message).toEqual({ type: 'run', code: 'print(1)' });
    expect(service.last().limitMs).toBe(5000);
    advance(120);
    service.reply({ type: 'result', ok: true, stdout: '1\n', stderr: '' });
    expect(await run).toEqual({ ok: true, stdout: '1\n', stderr: '', timedOut: false, durationMs: 120 });

    // Every run loads first: the service has a fresh interpreter ready, or makes one.
    const second = h.run('raise ValueError()', 5000);
    await flush();
    expect(service.last().message).toEqual({ type: 'load', baseUrl: FOLDER });
    service.reply({ type: 'ready' });
    await flush();
    service.reply({ type: 'result', ok: false, stdout: '', stderr: 'ValueError' });
    expect(await second).toMatchObject({ ok: false, stderr: 'ValueError', timedOut: false });
  });

  it('a run past its limit times out, and the runtime loads again at once for the next run', async () => {
    const service = new FakeService();
    const { h } = host(service);
    const endless = h.run('while True: pass', 3000);
    await flush();
    service.reply({ type: 'ready' });
    await flush();
    service.timeOut();
    expect(await endless).toMatchObject({ ok: false, stdout: '', stderr: 'run timed out', timedOut: true });
    // The restarted service loads before anyone runs again...
    await flush();
    expect(service.requests.map((r) => r.message)).toEqual([
      { type: 'load', baseUrl: FOLDER },
      { type: 'run', code: 'while True: pass' },
      { type: 'load', baseUrl: FOLDER },
    ]);

    // ...and the next run waits for that load rather than asking for another.
    const next = h.run('print(2)', 3000);
    await flush();
    expect(service.requests.map((r) => r.message.type)).toEqual(['load', 'run', 'load']);
    service.reply({ type: 'ready' });
    await flush();
    service.reply({ type: 'result', ok: true, stdout: '2\n', stderr: '' });
    expect(await next).toMatchObject({ ok: true, stdout: '2\n' });
  });

  it.each([
    ['a load that fails', (s: FakeService) => s.reply({ type: 'failed', message: '404' }), 'unavailable'],
    ['a service that cannot answer the load', (s: FakeService) => s.last().refuse('service stopped: crashed'), 'unavailable'],
    ['a load past its limit', (s: FakeService) => s.timeOut(), 'load timed out'],
  ])('%s fails the run with its text, and the next run loads again', async (_name, answer, text) => {
    const service = new FakeService();
    const { h } = host(service, 3000);
    const run = h.run('x', 5000);
    await flush();
    expect(service.last().limitMs).toBe(3000);
    answer(service);
    expect(await run).toMatchObject({ ok: false, stdout: '', stderr: text, timedOut: false });
    const again = h.run('x', 5000);
    await flush();
    expect(service.requests.map((r) => r.message.type)).toEqual(['load', 'load']);
    service.reply({ type: 'failed', message: 'still 404' });
    expect((await again).stderr).toBe('unavailable');
  });

  it.each([
    ['refuses the run', (s: FakeService) => s.last().refuse('service python-runner was restarted')],
    ['says the run failed', (s: FakeService) => s.reply({ type: 'failed', message: 'the worker failed' })],
    ['answers with something else', (s: FakeService) => s.reply({ type: 'ready' })],
  ])('a service that %s gives an unavailable run', async (_name, answer) => {
    const service = new FakeService();
    const { h } = host(service);
    const run = h.run('x', 5000);
    await flush();
    service.reply({ type: 'ready' });
    await flush();
    answer(service);
    expect(await run).toMatchObject({ ok: false, stderr: 'unavailable', timedOut: false });
  });
});

describe('the JavaScript runner', () => {
  it('makes a worker per run and ends it whatever happens', async () => {
    const { runJavaScript } = await import('./runJavaScript');
    const done = runJavaScript('console.log(1)');
    const w = FakeWorker.made[0] as FakeWorker;
    const [request] = w.posted;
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
