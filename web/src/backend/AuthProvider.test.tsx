import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AuthState } from './AuthProvider';
import { FakeBackend, MemoryStorage } from './testing/fakeBackend';
import { loadBackend, signIn } from './testing/loadBackend';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// `before` runs on the fresh modules before the provider renders (as a page's start does).
async function mount(storage = new MemoryStorage(), fake = new FakeBackend(), before?: (b: Awaited<ReturnType<typeof loadBackend>>) => Promise<void>) {
  const b = await loadBackend(fake, storage);
  await before?.(b);
  const calls: string[] = [];
  b.hooks.setSessionHooks({
    startSyncManager: () => calls.push('startSyncManager'),
    startSyncedKv: () => calls.push('startSyncedKv'),
    scheduleSync: (ms) => calls.push(`scheduleSync ${ms}`),
    warmPrompts: (force) => calls.push(`warmPrompts ${force}`),
    loadOnboarding: (id) => calls.push(`loadOnboarding ${id}`),
    runSync: async () => {
      calls.push('runSync');
    },
  });
  const { AuthProvider, useAuth } = await import('./AuthProvider');
  let auth!: AuthState;
  const rendered: string[] = [];
  function Probe() {
    auth = useAuth();
    rendered.push(auth.loading ? 'loading' : (auth.user?.email ?? 'nobody'));
    return <output data-testid="who">{auth.loading ? 'loading' : (auth.user?.email ?? 'nobody')}</output>;
  }
  render(
    <AuthProvider>
      <Probe />
    </AuthProvider>,
  );
  const who = () => screen.getByTestId('who').textContent;
  return { b, calls, who, rendered, auth: () => auth };
}

describe('AuthProvider', () => {
  it('is loading until the first callback, then signed out', async () => {
    const m = await mount();
    expect(m.who()).toBe('loading');
    expect(m.auth()).toMatchObject({ configured: true, loading: true, isSignedIn: false });
    await waitFor(() => expect(m.who()).toBe('nobody'));
    expect(m.calls).toEqual(['startSyncManager', 'startSyncedKv']);
  });

  it('starts a sync and reads onboarding once per new user, warming prompts with each session', async () => {
    const m = await mount();
    await waitFor(() => expect(m.who()).toBe('nobody'));
    await act(() => signIn(m.b));
    await waitFor(() => expect(m.who()).toBe('ada@example.com'));
    const id = m.auth().user!.id;
    expect(m.auth().isSignedIn).toBe(true);
    expect(m.auth().session?.access_token).toBe(m.b.client.getCachedToken());
    expect(m.calls).toContain('warmPrompts true');
    expect(m.calls.filter((c) => c.startsWith('scheduleSync'))).toEqual(['scheduleSync 500']);
    expect(m.calls.filter((c) => c.startsWith('loadOnboarding'))).toEqual([`loadOnboarding ${id}`]);

    // A token refresh is another callback for the same user: no new sync request.
    await act(async () => {
      await m.b.auth.refreshAccessToken();
    });
    expect(m.calls.filter((c) => c.startsWith('scheduleSync'))).toHaveLength(1);

    await act(() => m.auth().signOut());
    expect(m.who()).toBe('nobody');
    expect(m.calls).toContain('runSync');

    // The same user again after signing out counts as new.
    await act(() => signIn(m.b));
    await waitFor(() => expect(m.who()).toBe('ada@example.com'));
    expect(m.calls.filter((c) => c.startsWith('scheduleSync'))).toHaveLength(2);
  });

  it('picks up a stored session at start-up and asks for a sync', async () => {
    const storage = new MemoryStorage();
    const first = await loadBackend(new FakeBackend(), storage);
    await signIn(first);
    const m = await mount(storage, first.fake);
    await waitFor(() => expect(m.who()).toBe('ada@example.com'));
    expect(m.calls).toContain('scheduleSync 500');
  });

  // A page whose first frame waits on the session reads it before its first render.
  async function signedInStorage() {
    const storage = new MemoryStorage();
    const first = await loadBackend(new FakeBackend(), storage);
    await signIn(first);
    return { storage, fake: first.fake };
  }

  it('knows the session from its first render when the page read it before rendering, and reads it once', async () => {
    const { storage, fake } = await signedInStorage();
    let reads = 0;
    const m = await mount(storage, fake, async (b) => {
      const client = await b.client.getBackendClient();
      const read = client.auth.getSession.bind(client.auth);
      vi.spyOn(client.auth, 'getSession').mockImplementation(() => {
        reads += 1;
        return read();
      });
      b.auth.startSessionRead();
      await vi.waitFor(() => expect(b.auth.settledSession()).not.toBeNull());
      expect(b.client.getCachedToken()).toBeTruthy();
    });
    expect(m.rendered[0]).toBe('ada@example.com');
    expect(m.rendered).not.toContain('loading');
    // The sign-in state still starts its work for the user, from the read it took.
    await waitFor(() => expect(m.calls).toContain('scheduleSync 500'));
    expect(m.calls).toContain(`loadOnboarding ${m.auth().user!.id}`);
    expect(reads).toBe(1);
    // Taken: a later provider finds nothing kept from before.
    expect(m.b.auth.settledSession()).toBeNull();
  });

  it('is loading while the read started before rendering is still out, then takes it', async () => {
    const { storage, fake } = await signedInStorage();
    let answer!: () => void;
    const settings = new Promise<void>((r) => (answer = r));
    const m = await mount(storage, fake, async (b) => {
      const bridge = await import('../bridge');
      const { FakePageApi } = await import('../bridge/testing/fakePageApi');
      bridge.setBridgeHost(new FakePageApi({ commands: { get_backend_settings: async () => (await settings, { ...fake.config }) } }));
      b.auth.startSessionRead();
    });
    expect(m.rendered[0]).toBe('loading');
    answer();
    await waitFor(() => expect(m.who()).toBe('ada@example.com'));
    expect(m.calls).toContain('scheduleSync 500');
  });

  it('reads afresh when the read started before rendering failed', async () => {
    const { storage, fake } = await signedInStorage();
    const m = await mount(storage, fake, async (b) => {
      const bridge = await import('../bridge');
      const { FakePageApi } = await import('../bridge/testing/fakePageApi');
      bridge.setBridgeHost(null);
      vi.spyOn(console, 'error').mockImplementation(() => {});
      b.auth.startSessionRead();
      await new Promise((r) => setTimeout(r, 20));
      expect(b.auth.settledSession()).toBeNull();
      // The settings can be read again by the time the sign-in state asks.
      bridge.setBridgeHost(new FakePageApi({ commands: { get_backend_settings: () => ({ ...fake.config }) } }));
    });
    expect(m.rendered[0]).toBe('loading');
    await waitFor(() => expect(m.who()).toBe('ada@example.com'));
  });

  it('ends loading signed out when the client cannot be made', async () => {
    const b = await loadBackend();
    (await import('../bridge')).setBridgeHost(null);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { AuthProvider, useAuth } = await import('./AuthProvider');
    const { result } = renderHook(() => useAuth(), { wrapper: AuthProvider });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.isSignedIn).toBe(false);
    expect(error).toHaveBeenCalledWith('Sign-in state unavailable:', expect.any(Error));
    expect(b.fake.requests).toEqual([]);
  });

  it('refuses to be read outside its provider', async () => {
    const { useAuth } = await import('./AuthProvider');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useAuth())).toThrow('useAuth must be used within an AuthProvider');
  });
});
