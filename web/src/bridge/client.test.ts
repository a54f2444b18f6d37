import { afterEach, describe, expect, it } from 'vitest';
import { BRIDGE_MISSING, currentWindowLabel, emit, invoke, listen, setBridgeHost } from './index';
import { FakeTavelinHost } from './testHost';

afterEach(() => {
  setBridgeHost(null);
  delete (globalThis as { __TAVELIN__?: unknown }).__TAVELIN__;
});

describe('invoke', () => {
  it('passes the command and its arguments and resolves with the value', async () => {
    const host = new FakeTavelinHost('main', {
      get_app_version: () => '1.1.12',
      set_window_height: (a) => ({ echoed: a }),
    });
    setBridgeHost(host);

    await expect(invoke<string>('get_app_version')).resolves.toBe('1.1.12');
    await expect(invoke('set_window_height', { height: 99, resetWidth: true })).resolves.toEqual({
      echoed: { height: 99, resetWidth: true },
    });
    expect(host.calls).toEqual([
      { cmd: 'get_app_version', args: {} },
      { cmd: 'set_window_height', args: { height: 99, resetWidth: true } },
    ]);
  });

  it('resolves null results as null, not undefined', async () => {
    setBridgeHost(new FakeTavelinHost('main', { exit_app: () => null }));
    await expect(invoke('exit_app')).resolves.toBeNull();
  });

  it.each([
    ['a plain string', 'invalid args `step` for command `move_window`: invalid type: floating point `1.5`, expected i32'],
    ['an Error', new Error('Failed to read file: No such file or directory')],
    ['an object with a message', { message: 'Failed to capture: no monitor' }],
  ])('rejects with the error text when the host rejects with %s', async (_kind, reason) => {
    setBridgeHost(
      new FakeTavelinHost('main', {
        fail: () => {
          throw reason;
        },
      }),
    );
    const expected = typeof reason === 'string' ? reason : (reason as { message: string }).message;
    const err = await invoke('fail').catch((e: unknown) => e);
    expect(err).toBe(expected);
    expect(typeof err).toBe('string');
  });

  it('reports an unknown command with the shell text', async () => {
    setBridgeHost(new FakeTavelinHost('main'));
    await expect(invoke('exit_App')).rejects.toBe('Command exit_App not found');
  });

  it('uses the injected window global when no host was set', async () => {
    (globalThis as { __TAVELIN__?: unknown }).__TAVELIN__ = new FakeTavelinHost('dashboard', { ping: () => 'pong' });
    await expect(invoke('ping')).resolves.toBe('pong');
    expect(currentWindowLabel()).toBe('dashboard');
  });

  it('rejects with a text when there is no bridge at all', async () => {
    await expect(invoke('get_app_version')).rejects.toBe(BRIDGE_MISSING);
    await expect(listen('x', () => {})).rejects.toBe(BRIDGE_MISSING);
    await expect(emit('x', 1)).rejects.toBe(BRIDGE_MISSING);
    expect(currentWindowLabel()).toBeNull();
  });
});

describe('listen and emit', () => {
  it('delivers payloads until unlistened, and unlisten is idempotent', async () => {
    const host = new FakeTavelinHost('main');
    setBridgeHost(host);
    const seen: Array<{ n: number }> = [];
    const un = await listen<{ n: number }>('tick', (p) => seen.push(p));

    host.deliver('tick', { n: 1 });
    host.deliver('other', { n: 99 });
    host.deliver('tick', { n: 2 });
    expect(seen).toEqual([{ n: 1 }, { n: 2 }]);

    un();
    un();
    host.deliver('tick', { n: 3 });
    expect(seen).toEqual([{ n: 1 }, { n: 2 }]);
    expect(host.listenerCount('tick')).toBe(0);
  });

  it('keeps two listeners of one event independent', async () => {
    const host = new FakeTavelinHost('main');
    setBridgeHost(host);
    const a: unknown[] = [];
    const b: unknown[] = [];
    const unA = await listen('e', (p) => a.push(p));
    await listen('e', (p) => b.push(p));
    host.deliver('e', 'x');
    unA();
    host.deliver('e', 'y');
    expect(a).toEqual(['x']);
    expect(b).toEqual(['x', 'y']);
  });

  it('emits the event name and payload through the host', async () => {
    const host = new FakeTavelinHost('main');
    setBridgeHost(host);
    const got: unknown[] = [];
    await listen('tavelin-ping', (p) => got.push(p));
    await emit('tavelin-ping', { t: 5 });
    expect(host.emitted).toEqual([{ event: 'tavelin-ping', payload: { t: 5 } }]);
    expect(got).toEqual([{ t: 5 }]);
  });

  it('turns a refused subscription into its text', async () => {
    const host = new FakeTavelinHost('capture-overlay-0');
    host.listen = async () => {
      throw new Error('plugin:event|listen not allowed for window capture-overlay-0');
    };
    setBridgeHost(host);
    await expect(listen('e', () => {})).rejects.toBe('plugin:event|listen not allowed for window capture-overlay-0');
  });
});

describe('currentWindowLabel', () => {
  it.each([
    ['main', 'main'],
    ['capture-overlay-1', 'capture-overlay-1'],
    ['', null],
    [undefined, null],
  ])('label %j reads as %j', (label, expected) => {
    setBridgeHost(new FakeTavelinHost(label));
    expect(currentWindowLabel()).toBe(expected);
  });
});
