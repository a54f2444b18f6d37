import { afterEach, describe, expect, it, vi } from 'vitest';
import { BRIDGE_MISSING, currentWindowLabel, emit, invoke, listen, setBridgeHost, type BridgeEvent } from './index';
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
  it('delivers events until unlistened, and unlisten is idempotent', async () => {
    const host = new FakeTavelinHost('main');
    setBridgeHost(host);
    const seen: Array<BridgeEvent<{ n: number }>> = [];
    const un = await listen<{ n: number }>('tick', (e) => seen.push(e));

    host.deliver('tick', { n: 1 });
    host.deliver('other', { n: 99 });
    host.deliver('tick', { n: 2 });
    expect(seen.map((e) => e.payload)).toEqual([{ n: 1 }, { n: 2 }]);
    expect(seen.every((e) => e.event === 'tick' && e.id === seen[0].id)).toBe(true);

    un();
    un();
    host.deliver('tick', { n: 3 });
    expect(seen).toHaveLength(2);
    expect(host.listenerCount('tick')).toBe(0);
    expect(host.unlistened).toEqual([seen[0].id]);
  });

  it('stops delivering at once even when the host is slow to unlisten', async () => {
    const host = new FakeTavelinHost('main');
    const slow = host.listen.bind(host);
    // A host that keeps delivering until its own unlisten has gone through.
    host.listen = async (event, handler) => {
      const un = await slow(event, handler);
      return () => new Promise((resolve) => setTimeout(() => resolve(un()), 10));
    };
    setBridgeHost(host);
    const seen: unknown[] = [];
    const un = await listen('e', (e) => seen.push(e.payload));
    un();
    host.deliver('e', 'late');
    expect(seen).toEqual([]);
  });

  it('logs, not throws, when the back end refuses to unlisten', async () => {
    const host = new FakeTavelinHost('main');
    const real = host.listen.bind(host);
    host.listen = async (event, handler) => {
      await real(event, handler);
      return () => Promise.reject('invalid args `eventId` for command `unlisten`: expected an event id');
    };
    setBridgeHost(host);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const un = await listen('e', () => {});
    expect(() => un()).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
    expect(warn).toHaveBeenCalledWith('unlisten e failed:', 'invalid args `eventId` for command `unlisten`: expected an event id');
    warn.mockRestore();
  });

  it('keeps two listeners of one event independent', async () => {
    const host = new FakeTavelinHost('main');
    setBridgeHost(host);
    const a: unknown[] = [];
    const b: unknown[] = [];
    const unA = await listen('e', (e) => a.push(e.payload));
    await listen('e', (e) => b.push(e.payload));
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
    await listen('tavelin-ping', (e) => got.push(e.payload));
    await emit('tavelin-ping', { t: 5 });
    expect(host.emitted).toEqual([{ event: 'tavelin-ping', payload: { t: 5 } }]);
    expect(got).toEqual([{ t: 5 }]);
  });

  it('turns a refused subscription into its text', async () => {
    const host = new FakeTavelinHost('capture-overlay-0');
    host.listen = async () => {
      throw 'plugin:event|listen not allowed on window "capture-overlay-0"';
    };
    setBridgeHost(host);
    await expect(listen('e', () => {})).rejects.toBe('plugin:event|listen not allowed on window "capture-overlay-0"');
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
