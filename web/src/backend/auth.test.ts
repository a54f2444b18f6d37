import { afterEach, describe, expect, it, vi } from 'vitest';
import { AUTH_STORAGE_KEY } from './client';
import { FakeBackend, MemoryStorage } from './testing/fakeBackend';
import { loadBackend, signIn } from './testing/loadBackend';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('sign-in by e-mail code', () => {
  it('sends a code to the trimmed address, creating the user, and verifies it', async () => {
    const b = await loadBackend();
    await b.auth.sendLoginCode('  ada@example.com ');
    const otp = b.fake.calls('/auth/v1/otp')[0]!;
    expect(JSON.parse(otp.body as string)).toMatchObject({ email: 'ada@example.com', create_user: true });
    expect(otp.via).toBe('plugin');
    expect(otp.headers.apikey).toBe('test-publishable-key');

    const code = b.fake.codes.get('ada@example.com')!;
    const session = await b.auth.verifyLoginCode(' ada@example.com', ` ${code} `);
    expect(JSON.parse(b.fake.calls('/auth/v1/verify')[0]!.body as string)).toMatchObject({
      email: 'ada@example.com',
      token: code,
      type: 'email',
    });
    expect(session.user.email).toBe('ada@example.com');
    expect(b.client.getCachedToken()).toBe(session.access_token);
    expect(b.client.isManagedModeEnabled()).toBe(true);
    // record_login is called with the new session.
    const rpc = b.fake.calls('/rest/v1/rpc/record_login');
    expect(rpc).toHaveLength(1);
    expect(rpc[0]!.headers.authorization).toBe(`Bearer ${session.access_token}`);
  });

  it("gives the service's message for a wrong code and signs nobody in", async () => {
    const b = await loadBackend();
    await b.auth.sendLoginCode('ada@example.com');
    await expect(b.auth.verifyLoginCode('ada@example.com', '00000000')).rejects.toThrow('Token has expired or is invalid');
    expect(b.client.isManagedModeEnabled()).toBe(false);
    expect(await b.auth.getSession()).toBeNull();
  });

  it('keeps the session when record_login fails, logging it', async () => {
    const fake = new FakeBackend();
    fake.recordLoginStatus = 500;
    const b = await loadBackend(fake);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const session = await signIn(b);
    expect(session.access_token).toBeTruthy();
    expect(warn).toHaveBeenCalledWith('record_login failed (non-fatal):', 'rpc down');
  });

  it('fails every operation with "Auth is not configured." when the settings cannot be read', async () => {
    const b = await loadBackend();
    const bridge = await import('../bridge');
    bridge.setBridgeHost(null);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(b.auth.sendLoginCode('ada@example.com')).rejects.toThrow('Auth is not configured.');
    await expect(b.auth.getSession()).rejects.toThrow('Auth is not configured.');
  });
});

describe('session', () => {
  it('survives a restart of the page through local storage', async () => {
    const storage = new MemoryStorage();
    const first = await loadBackend(new FakeBackend(), storage);
    const session = await signIn(first);
    expect(storage.getItem(AUTH_STORAGE_KEY)).toContain(session.refresh_token);

    const second = await loadBackend(first.fake, storage);
    expect(second.client.getCachedToken()).toBeNull();
    const again = await second.auth.getSession();
    expect(again?.user.email).toBe('ada@example.com');
    expect(second.client.getCachedToken()).toBe(session.access_token);
  });

  it('refreshes into a new cached token, and gives null when the refresh is refused', async () => {
    const b = await loadBackend();
    const session = await signIn(b);
    const token = await b.auth.refreshAccessToken();
    expect(token).toBeTruthy();
    expect(token).not.toBe(session.access_token);
    expect(b.client.getCachedToken()).toBe(token);

    b.fake.failNextRefresh = true;
    expect(await b.auth.refreshAccessToken()).toBeNull();
  });

  it('runs one refresh for callers that ask at the same time', async () => {
    const b = await loadBackend();
    await signIn(b);
    let open!: () => void;
    b.fake.refreshGate = new Promise((r) => (open = r));
    const both = Promise.all([b.auth.refreshAccessToken(), b.auth.refreshAccessToken()]);
    await new Promise((r) => setTimeout(r, 10));
    open();
    const [x, y] = await both;
    expect(x).toBeTruthy();
    expect(y).toBe(x);
    expect(b.fake.issuedRefreshes()).toBe(1);
  });

  it('tells the listener of the stored session at once and of every later event', async () => {
    const b = await loadBackend();
    const seen: Array<string | null> = [];
    const stop = await b.auth.initAuth(({ user }) => seen.push(user?.email ?? null));
    expect(seen).toEqual([null]);
    await signIn(b);
    await b.auth.signOut();
    await new Promise((r) => setTimeout(r, 0));
    stop();
    expect(seen[0]).toBeNull();
    expect(seen).toContain('ada@example.com');
    expect(seen.at(-1)).toBeNull();
    expect(b.client.getCachedToken()).toBeNull();
  });
});

describe('sign-out', () => {
  it('runs one synchronisation first, then ends the session at the service', async () => {
    const b = await loadBackend();
    await signIn(b);
    const order: string[] = [];
    b.hooks.setSessionHooks({
      runSync: async () => {
        order.push(`sync signed-in=${b.client.isManagedModeEnabled()}`);
      },
    });
    await b.auth.signOut();
    order.push(`logout requests=${b.fake.calls('/auth/v1/logout').length}`);
    expect(order).toEqual(['sync signed-in=true', 'logout requests=1']);
    expect(b.client.isManagedModeEnabled()).toBe(false);
    expect(await b.auth.getSession()).toBeNull();
  });

  it('goes on when the synchronisation fails', async () => {
    const b = await loadBackend();
    await signIn(b);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    b.hooks.setSessionHooks({ runSync: () => Promise.reject(new Error('sync down')) });
    await b.auth.signOut();
    expect(warn).toHaveBeenCalledWith('Pre-sign-out sync failed; unsynced local changes may be lost:', expect.any(Error));
    expect(await b.auth.getSession()).toBeNull();
    expect(b.client.isManagedModeEnabled()).toBe(false);
  });

  it('reports a sign-out the server never got, keeping the session and its support marker', async () => {
    const b = await loadBackend();
    b.fake.supportCodes.set('hash-1', 'grace@example.com');
    await b.auth.redeemImpersonationToken('hash-1');
    b.fake.failLogout = true;
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(b.auth.signOut()).rejects.toThrow('Load failed');
    expect((await b.auth.getSession())?.user.email).toBe('grace@example.com');
    expect(b.auth.getImpersonatedEmail()).toBe('grace@example.com');
    expect(b.client.isManagedModeEnabled()).toBe(true);
  });

  it('does not re-enter itself when its own synchronisation meets an expired session', async () => {
    const b = await loadBackend();
    await signIn(b);
    let syncs = 0;
    let syncError: unknown = null;
    b.hooks.setSessionHooks({
      runSync: async () => {
        syncs++;
        b.fake.expireAccessTokens();
        b.fake.failNextRefresh = true;
        try {
          await b.managed.managedFetch('sync', '{}');
        } catch (e) {
          syncError = e;
        }
      },
    });
    await b.auth.signOut();
    expect(syncs).toBe(1);
    expect((syncError as Error).message).toBe('Your session expired. Please sign in again.');
    expect(b.fake.calls('/auth/v1/logout').length).toBeLessThanOrEqual(1);
    expect(await b.auth.getSession()).toBeNull();
  });
});

describe('support sign-in', () => {
  it('redeems a code as another user and keeps the marker until sign-out, across a restart', async () => {
    const storage = new MemoryStorage();
    const b = await loadBackend(new FakeBackend(), storage);
    b.fake.supportCodes.set('hash-123', 'grace@example.com');
    const session = await b.auth.redeemImpersonationToken('  hash-123 ');
    expect(JSON.parse(b.fake.calls('/auth/v1/verify')[0]!.body as string)).toMatchObject({
      token_hash: 'hash-123',
      type: 'magiclink',
    });
    expect(session.user.email).toBe('grace@example.com');
    expect(b.auth.getImpersonatedEmail()).toBe('grace@example.com');

    const restarted = await loadBackend(b.fake, storage);
    const seen: string[] = [];
    const stop = await restarted.auth.initAuth(({ user }) => seen.push(user?.email ?? 'none'));
    expect(seen).toEqual(['grace@example.com']);
    expect(restarted.auth.getImpersonatedEmail()).toBe('grace@example.com');

    await restarted.auth.signOut();
    stop();
    expect(restarted.auth.getImpersonatedEmail()).toBeNull();
  });

  it('drops a marker whose session is gone', async () => {
    const storage = new MemoryStorage();
    storage.setItem('tv_impersonating_email', 'grace@example.com');
    const b = await loadBackend(new FakeBackend(), storage);
    const stop = await b.auth.initAuth(() => {});
    stop();
    expect(b.auth.getImpersonatedEmail()).toBeNull();
  });

  it("reports the service's message for a spent code", async () => {
    const b = await loadBackend();
    await expect(b.auth.redeemImpersonationToken('nope')).rejects.toThrow('Email link is invalid or has expired');
    expect(b.auth.getImpersonatedEmail()).toBeNull();
  });
});
