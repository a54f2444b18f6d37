import { afterEach, describe, expect, it, vi } from 'vitest';
import { fnUrl, parseBackendSettings, type BackendConfig } from './config';

afterEach(() => {
  vi.resetModules();
});

const good = { url: 'http://127.0.0.1:54321', functionsUrl: 'http://127.0.0.1:54321/functions/v1', publishableKey: 'k' };

describe('backend settings', () => {
  it('takes a complete reply, trimmed', () => {
    expect(parseBackendSettings({ ...good, publishableKey: ' k ' })).toEqual(good);
  });

  it.each([
    ['no reply', null, '`url` is missing'],
    ['a missing key', { url: good.url, functionsUrl: good.functionsUrl }, '`publishableKey` is missing'],
    ['a blank address', { ...good, functionsUrl: '  ' }, '`functionsUrl` is missing'],
    ['an address that does not parse', { ...good, url: 'localhost:54321/x y' }, '`url` is not an http(s) address'],
    ['another scheme', { ...good, url: 'file:///etc/passwd' }, '`url` is not an http(s) address'],
    ['a relative address', { ...good, functionsUrl: '/functions/v1' }, '`functionsUrl` is not an address'],
  ])('refuses %s', (_name, reply, message) => {
    expect(() => parseBackendSettings(reply)).toThrow(message);
  });

  it.each([
    ['http://h/functions/v1', 'chat', 'http://h/functions/v1/chat'],
    ['http://h/functions/v1/', 'stt-intel', 'http://h/functions/v1/stt-intel'],
    ['http://h/functions/v1//', 'sync', 'http://h/functions/v1/sync'],
  ])('function address of %s and %s', (base, name, expected) => {
    expect(fnUrl({ ...good, functionsUrl: base } as BackendConfig, name)).toBe(expected);
  });

  it('reads the settings once, and again after a failed read', async () => {
    const { setBridgeHost } = await import('../bridge');
    const { FakePageApi } = await import('../bridge/testing/fakePageApi');
    const { getBackendConfig } = await import('./config');
    let fail = true;
    const host = new FakePageApi({
      commands: {
        get_backend_settings: () => {
          if (fail) throw 'Command get_backend_settings not found';
          return good;
        },
      },
    });
    setBridgeHost(host);
    await expect(getBackendConfig()).rejects.toThrow('Failed to read the backend settings: Command get_backend_settings not found');
    fail = false;
    expect(await getBackendConfig()).toEqual(good);
    expect(await getBackendConfig()).toEqual(good);
    expect(host.calls.map((c) => c.cmd)).toEqual(['get_backend_settings', 'get_backend_settings']);
    setBridgeHost(null);
  });
});
