// Loads the backend modules afresh over a fake backend, as a page does at start: every test gets
// its own shared client, cached token and in-flight refresh.
import { vi } from 'vitest';
import { FakeBackend, MemoryStorage, forgetClientInstances } from './fakeBackend';

export async function loadBackend(fake = new FakeBackend(), storage = new MemoryStorage()) {
  vi.resetModules();
  forgetClientInstances();
  vi.stubGlobal('localStorage', storage);
  vi.stubGlobal('fetch', fake.pageFetch);
  // The client builds its (unused) realtime channel at creation and wants a WebSocket class to
  // exist, as it does in the web view; Node 20 has none.
  if (typeof globalThis.WebSocket === 'undefined') vi.stubGlobal('WebSocket', class NoWebSocket {});
  const bridge = await import('../../bridge');
  const { FakePageApi } = await import('../../bridge/testing/fakePageApi');
  bridge.setBridgeHost(new FakePageApi({ commands: { get_backend_settings: () => ({ ...fake.config }) } }));
  const transport = await import('../transport');
  transport.setHostFetch(fake.pluginFetch);
  const [auth, client, managed, functions, transcribe, hooks] = await Promise.all([
    import('../auth'),
    import('../client'),
    import('../managedFetch'),
    import('../functions'),
    import('../transcribe'),
    import('../hooks'),
  ]);
  return { fake, storage, auth, client, managed, functions, transcribe, hooks };
}

// Signs `email` in through the code the fake sent.
export async function signIn(backend: Awaited<ReturnType<typeof loadBackend>>, email = 'ada@example.com') {
  await backend.auth.sendLoginCode(email);
  return backend.auth.verifyLoginCode(email, backend.fake.codes.get(email)!);
}
