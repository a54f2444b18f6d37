import { afterEach, describe, expect, it, vi } from 'vitest';
import { BRIDGE_MISSING, currentWindowLabel, emit, invoke, listen, listenUntil } from './client';
import { setBridgeHost, type TavelinHost } from './host';
import { FakePageApi } from './testing/fakePageApi';

afterEach(() => {
  setBridgeHost(null);
  delete (globalThis as { __TAVELIN__?: unknown }).__TAVELIN__;
});

// A host whose invoke rejects with whatever it is given, to see what the client makes of it.
function rejectingHost(reason: unknown): TavelinHost {
  return {
    label: 'main',
    invoke: () => Promise.reject(reason),
    listen: () => Promise.reject(reason),
    emit: () => Promise.reject(reason),
  };
}

describe('invoke', () => {
  it('passes the command and its arguments and resolves with the value', async () => {
    const api = new FakePageApi({
      commands: { get_app_version: () => '1.1.12', set_window_height: () => null },
    }).install();

    await expect(invoke('get_app_version')).resolves.toBe('1.1.12');
    await expect(invoke('set_window_height', { height: 99, resetWidth: true })).resolves.toBeNull();
    expect(api.calls).toEqual([
      { cmd: 'get_app_version', args: {} },
      { cmd: 'set_window_height', args: { height: 99, resetWidth: true } },
    ]);
  });

  it('sends arguments and returns results as JSON text would carry them', async () => {
    const api = new FakePageApi({
      commands: {
        // A handler that hands back what a real reply cannot hold.
        capture_selected_area: () => ({ at: new Date(0), gone: undefined }) as unknown as string,
        exit_app: () => undefined as unknown as null,
      },
    }).install();
    const reply = await invoke('capture_selected_area', {
      coords: { x: 1, y: 2, width: 3, height: Number.NaN },
      monitorIndex: undefined as unknown as number,
    });
    expect(reply).toEqual({ at: '1970-01-01T00:00:00.000Z' });
    expect(api.calls[0]?.args).toEqual({ coords: { x: 1, y: 2, width: 3, height: null } });
    await expect(invoke('exit_app')).resolves.toBeNull();
  });

  it.each([
    ['a plain string', 'invalid args `step` for command `move_window`: invalid type: floating point `1.5`, expected i32', undefined],
    ['an Error', new Error('Failed to read file: No such file or directory'), 'Failed to read file: No such file or directory'],
    ['an object with a message', { message: 'Failed to capture: no monitor' }, 'Failed to capture: no monitor'],
    ['an object without one', { code: 7 }, '{"code":7}'],
  ])('rejects with the error text when the host rejects with %s', async (_kind, reason, text) => {
    setBridgeHost(rejectingHost(reason));
    const err = await invoke('get_app_version').catch((e: unknown) => e);
    expect(err).toBe(text ?? reason);
  });

  it('reports unknown commands and missing plugins with the shell texts', async () => {
    new FakePageApi().install();
    await expect(invoke('exit_App' as 'exit_app')).rejects.toBe('Command exit_App not found');
    await expect(invoke('plugin:keychain|get_item', { key: 'k' })).rejects.toBe('plugin keychain not found');
  });

  it('refuses plugin commands the window is not granted', async () => {
    new FakePageApi({ label: 'capture-overlay-0', commands: { 'plugin:sql|select': () => [] } }).install();
    await expect(invoke('plugin:sql|select', { db: 'sqlite:tavelin.db', query: 'SELECT 1' })).rejects.toBe('plugin:sql|select not allowed on window "capture-overlay-0"');
  });

  it('uses the injected window global when no host was set', async () => {
    (globalThis as { __TAVELIN__?: unknown }).__TAVELIN__ = new FakePageApi({
      label: 'dashboard',
      commands: { get_app_version: () => '9' },
    });
    await expect(invoke('get_app_version')).resolves.toBe('9');
    expect(currentWindowLabel()).toBe('dashboard');
  });

  it('rejects with a text when there is no bridge at all', async () => {
    await expect(invoke('get_app_version')).rejects.toBe(BRIDGE_MISSING);
    await expect(listen('speech-start', () => {})).rejects.toBe(BRIDGE_MISSING);
    await expect(emit('x', 1)).rejects.toBe(BRIDGE_MISSING);
    expect(currentWindowLabel()).toBeNull();
  });
});

describe('listen and emit', () => {
  it('delivers events until unlistened, and unlisten is idempotent', async () => {
    const api = new FakePageApi().install();
    const seen: number[][] = [];
    const un = await listen('audio-level', (e) => seen.push(e.payload));

    api.deliver('audio-level', [1]);
    api.deliver('mic-audio-level', [99]);
    api.deliver('audio-level', [2]);
    expect(seen).toEqual([[1], [2]]);

    un();
    un();
    api.deliver('audio-level', [3]);
    expect(seen).toHaveLength(2);
    expect(api.listenerCount('audio-level')).toBe(0);
    expect(api.unlistened).toHaveLength(1);
  });

  it('stops delivering at once even when the host is slow to unlisten', async () => {
    const api = new FakePageApi();
    const real = api.listen.bind(api);
    api.listen = async (event, handler) => {
      const un = await real(event, handler);
      return () => new Promise((resolve) => setTimeout(() => resolve(un()), 10));
    };
    api.install();
    const seen: unknown[] = [];
    const un = await listen('speech-detected', (e) => seen.push(e.payload));
    un();
    api.deliver('speech-detected', 'late');
    expect(seen).toEqual([]);
  });

  it('logs, not throws, when the back end refuses to unlisten', async () => {
    const api = new FakePageApi();
    const real = api.listen.bind(api);
    api.listen = async (event, handler) => {
      await real(event, handler);
      return () => Promise.reject('invalid args `eventId` for command `unlisten`: expected an event id');
    };
    api.install();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const un = await listen('speech-start', () => {});
    expect(() => un()).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
    expect(warn).toHaveBeenCalledWith('unlisten speech-start failed:', 'invalid args `eventId` for command `unlisten`: expected an event id');
    warn.mockRestore();
  });

  it('emits the event name and payload through the host', async () => {
    const api = new FakePageApi().install();
    const got: unknown[] = [];
    await listen('capture-closed', (e) => got.push(e.payload));
    await emit('capture-closed', { t: 5 });
    expect(api.emitted).toEqual([{ event: 'capture-closed', payload: { t: 5 } }]);
    expect(got).toEqual([{ t: 5 }]);
  });
});

describe('listenUntil', () => {
  it('ends a subscription whose owner left before it was made', async () => {
    const api = new FakePageApi().install();
    const seen: unknown[] = [];
    const owner = new AbortController();
    listenUntil('speech-detected', (p) => seen.push(p), owner.signal);
    owner.abort();
    // Let the pending subscription complete after the abort.
    await new Promise((r) => setTimeout(r, 0));
    api.deliver('speech-detected', 'after');
    expect(seen).toEqual([]);
    expect(api.listenerCount('speech-detected')).toBe(0);
  });

  it('delivers while the owner lives and stops when it aborts', async () => {
    const api = new FakePageApi().install();
    const seen: unknown[] = [];
    const owner = new AbortController();
    listenUntil('speech-detected', (p) => seen.push(p), owner.signal);
    await new Promise((r) => setTimeout(r, 0));
    api.deliver('speech-detected', 'one');
    owner.abort();
    api.deliver('speech-detected', 'two');
    expect(seen).toEqual(['one']);
    expect(api.listenerCount('speech-detected')).toBe(0);
  });

  it('reports a refused subscription to the owner', async () => {
    new FakePageApi({ label: 'capture-overlay-1' }).install();
    const onError = vi.fn();
    listenUntil('speech-start', () => {}, new AbortController().signal, onError);
    await new Promise((r) => setTimeout(r, 0));
    expect(onError).toHaveBeenCalledWith('plugin:event|listen not allowed on window "capture-overlay-1"');
  });
});
