import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type * as MermaidPluginModule from './mermaidPlugin';
import type * as SettleModule from './settle';

// The diagram renderer needs a browser engine's layout; this one records what it is asked and
// draws a picture that carries the id it was given, as the real one does.
const fake = vi.hoisted(() => ({
  initialized: [] as Array<Record<string, unknown>>,
  drawing: [] as string[],
  log: [] as string[],
  fail: new Set<string>(),
  busyMs: 0,
}));

vi.mock('mermaid', () => ({
  default: {
    initialize: (config: Record<string, unknown>) => fake.initialized.push(config),
    render: async (id: string, source: string) => {
      fake.log.push(`start ${source}`);
      fake.drawing.push(source);
      if (fake.busyMs) await new Promise((r) => setTimeout(r, fake.busyMs));
      fake.log.push(`end ${source}`);
      if (fake.fail.has(source)) throw new Error('Parse error on line 1');
      return { svg: `<svg id="${id}"><style>#${id} .node{fill:red}</style><g id="${id}-node">${source}</g></svg>` };
    },
  },
}));

type Settle = typeof SettleModule;
type Plugin = typeof MermaidPluginModule;

let settle: Settle;
let renderer: ReturnType<Plugin['mermaidPlugin']['getMermaid']>;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  // Each case starts with no stream on the page and no diagram drawn before.
  vi.resetModules();
  settle = await import('./settle');
  renderer = (await import('./mermaidPlugin')).mermaidPlugin.getMermaid({ securityLevel: 'strict' });
  fake.initialized.length = 0;
  fake.drawing.length = 0;
  fake.log.length = 0;
  fake.fail.clear();
  fake.busyMs = 0;
});

afterEach(() => {
  vi.useRealTimers();
});

// Starts a drawing and reports whether it has finished after `ms` more of the page's time.
function track(id: string, source: string) {
  const state = { done: false, svg: '', error: null as unknown };
  renderer.render(id, source).then(
    (r) => Object.assign(state, { done: true, svg: r.svg }),
    (e: unknown) => Object.assign(state, { done: true, error: e }),
  );
  return state;
}

describe('diagrams are drawn once the streamed answers have settled', () => {
  it('draws at once on a page where nothing streams', async () => {
    const picture = track('d1', 'graph TD\nA-->B');
    await vi.advanceTimersByTimeAsync(5);
    expect(picture.done).toBe(true);
    expect(picture.svg).toContain('id="d1"');
  });

  it('waits while an answer streams, and until it has been over for a moment', async () => {
    const end = settle.streamStarted();
    const picture = track('d1', 'graph TD\nA-->B');
    // New text every 80 ms for 3 s: longer than a stalled stream is waited for, yet it changes.
    for (let t = 0; t < 3000; t += 80) {
      settle.noteStreamedChange();
      await vi.advanceTimersByTimeAsync(80);
    }
    expect(fake.drawing).toEqual([]);
    end();
    await vi.advanceTimersByTimeAsync(settle.SETTLE_MS - 20);
    expect(fake.drawing).toEqual([]);
    await vi.advanceTimersByTimeAsync(40);
    expect(picture.done).toBe(true);
  });

  it('waits for every answer that streams, counting an ended one once', async () => {
    const first = settle.streamStarted();
    const second = settle.streamStarted();
    const picture = track('d1', 'graph TD\nA-->B');
    first();
    first();
    for (let t = 0; t < 1000; t += 80) {
      settle.noteStreamedChange();
      await vi.advanceTimersByTimeAsync(80);
    }
    expect(picture.done).toBe(false);
    second();
    await vi.advanceTimersByTimeAsync(settle.SETTLE_MS + 20);
    expect(picture.done).toBe(true);
  });

  it('no longer waits for a stream that has stopped changing', async () => {
    settle.streamStarted();
    settle.noteStreamedChange();
    const picture = track('d1', 'graph TD\nA-->B');
    await vi.advanceTimersByTimeAsync(settle.STALLED_MS - 50);
    expect(picture.done).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(picture.done).toBe(true);
  });
});

describe('the diagram renderer', () => {
  it('draws a diagram once, and gives each caller the picture under its own id', async () => {
    const a = track('mermaid-1', 'graph TD\nA-->B');
    await vi.advanceTimersByTimeAsync(5);
    const b = track('mermaid-2', 'graph TD\nA-->B');
    await vi.advanceTimersByTimeAsync(5);
    expect(fake.drawing).toEqual(['graph TD\nA-->B']);
    expect(a.svg).toBe('<svg id="mermaid-1"><style>#mermaid-1 .node{fill:red}</style><g id="mermaid-1-node">graph TD\nA-->B</g></svg>');
    expect(b.svg).toBe('<svg id="mermaid-2"><style>#mermaid-2 .node{fill:red}</style><g id="mermaid-2-node">graph TD\nA-->B</g></svg>');
  });

  it('draws anew when the settings change', async () => {
    track('d1', 'graph TD\nA-->B');
    await vi.advanceTimersByTimeAsync(5);
    renderer.initialize({ theme: 'dark' });
    const dark = track('d2', 'graph TD\nA-->B');
    await vi.advanceTimersByTimeAsync(5);
    expect(fake.drawing).toHaveLength(2);
    expect(dark.done).toBe(true);
    expect(fake.initialized.at(-1)).toMatchObject({ theme: 'dark' });
  });

  it('draws one diagram at a time, in the order asked', async () => {
    fake.busyMs = 30;
    const pictures = ['graph TD\nA-->B', 'graph TD\nC-->D', 'graph TD\nE-->F'].map((s, i) => track(`d${i}`, s));
    await vi.advanceTimersByTimeAsync(200);
    expect(pictures.every((p) => p.done)).toBe(true);
    expect(fake.log).toEqual([
      'start graph TD\nA-->B',
      'end graph TD\nA-->B',
      'start graph TD\nC-->D',
      'end graph TD\nC-->D',
      'start graph TD\nE-->F',
      'end graph TD\nE-->F',
    ]);
  });

  it('reports a diagram that fails, draws the next one, and tries the failed one afresh', async () => {
    fake.fail.add('graph TD\nA--');
    const bad = track('d1', 'graph TD\nA--');
    const good = track('d2', 'graph TD\nA-->B');
    await vi.advanceTimersByTimeAsync(20);
    expect(bad.error).toBeInstanceOf(Error);
    expect(good.svg).toContain('id="d2"');
    fake.fail.clear();
    const again = track('d3', 'graph TD\nA--');
    await vi.advanceTimersByTimeAsync(20);
    expect(again.svg).toContain('id="d3"');
    expect(fake.drawing).toEqual(['graph TD\nA--', 'graph TD\nA-->B', 'graph TD\nA--']);
  });

  it('keeps its strict security settings whatever it is asked', async () => {
    renderer.initialize({ securityLevel: 'loose', theme: 'dark' });
    track('d1', 'graph TD\nA-->B');
    await vi.advanceTimersByTimeAsync(5);
    expect(fake.initialized.at(-1)).toMatchObject({ securityLevel: 'strict', theme: 'dark', startOnLoad: false });
  });
});
