import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadBackend, signIn } from './testing/loadBackend';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const ok = () => new Response('{"ok":true}', { status: 200, headers: { 'Content-Type': 'application/json' } });

describe('managedFetch', () => {
  it('fails with "Not signed in." without any request when there is no session', async () => {
    const b = await loadBackend();
    await expect(b.managed.managedFetch('chat', '{}')).rejects.toThrow('Not signed in.');
    expect(b.fake.requests).toEqual([]);
  });

  it('posts with the key, the bearer token and the content type, through the plugin or the page', async () => {
    const b = await loadBackend();
    const session = await signIn(b);
    b.fake.functions.set('echo', ok);
    const signal = new AbortController().signal;

    await b.managed.managedFetch('echo', '{"a":1}', { signal });
    await b.managed.managedFetch('echo', new Uint8Array([1, 2, 3]), { contentType: 'audio/wav', stream: true });

    const [plain, streamed] = b.fake.calls('/functions/v1/echo');
    expect(plain).toMatchObject({
      via: 'plugin',
      method: 'POST',
      body: '{"a":1}',
      headers: {
        apikey: 'test-publishable-key',
        authorization: `Bearer ${session.access_token}`,
        'content-type': 'application/json',
      },
    });
    expect(streamed!.via).toBe('page');
    expect(streamed!.headers['content-type']).toBe('audio/wav');
    expect([...(streamed!.body as Uint8Array)]).toEqual([1, 2, 3]);
  });

  it('refreshes once on a 401 and retries with the new token', async () => {
    const b = await loadBackend();
    const session = await signIn(b);
    b.fake.functions.set('echo', ok);
    b.fake.expireAccessTokens();

    const response = await b.managed.managedFetch('echo', '{}');
    expect(response.status).toBe(200);
    const [first, second] = b.fake.calls('/functions/v1/echo');
    expect(first!.headers.authorization).toBe(`Bearer ${session.access_token}`);
    expect(second!.headers.authorization).toBe(`Bearer ${b.client.getCachedToken()}`);
    expect(second!.headers.authorization).not.toBe(first!.headers.authorization);
    expect(b.fake.issuedRefreshes()).toBe(1);
    expect(b.fake.calls('/auth/v1/logout')).toHaveLength(0);
  });

  it.each([
    ['the refresh is refused', { failRefresh: true, stillRefused: false }],
    ['the refreshed token is refused too', { failRefresh: false, stillRefused: true }],
  ])('signs out and reports the expired session when %s', async (_name, { failRefresh, stillRefused }) => {
    const b = await loadBackend();
    await signIn(b);
    b.fake.functions.set('echo', () => new Response('{}', { status: stillRefused ? 401 : 200 }));
    b.fake.expireAccessTokens();
    b.fake.failNextRefresh = failRefresh;

    await expect(b.managed.managedFetch('echo', '{}')).rejects.toThrow('Your session expired. Please sign in again.');
    expect(b.client.isManagedModeEnabled()).toBe(false);
    expect(await b.auth.getSession()).toBeNull();
  });

  it('lets concurrent 401s share one refresh instead of signing the user out', async () => {
    const b = await loadBackend();
    await signIn(b);
    b.fake.functions.set('echo', ok);
    b.fake.expireAccessTokens();
    let open!: () => void;
    b.fake.refreshGate = new Promise((r) => (open = r));

    const calls = Promise.all([1, 2, 3].map(() => b.managed.managedFetch('echo', '{}')));
    await new Promise((r) => setTimeout(r, 20));
    open();
    const responses = await calls;
    expect(responses.map((r) => r.status)).toEqual([200, 200, 200]);
    expect(b.fake.issuedRefreshes()).toBe(1);
    expect(b.client.isManagedModeEnabled()).toBe(true);
  });

  it('uses a token another request already refreshed rather than spending the rotated one', async () => {
    const b = await loadBackend();
    await signIn(b);
    // The first call's 401 arrives after a second call has already refreshed and succeeded.
    let releaseFirst!: () => void;
    const firstHeld = new Promise<void>((r) => (releaseFirst = r));
    let n = 0;
    b.fake.functions.set('slow', async () => {
      if (n++ === 0) {
        await firstHeld;
        return new Response('{}', { status: 401 });
      }
      return ok();
    });
    b.fake.functions.set('echo', ok);

    const slow = b.managed.managedFetch('slow', '{}');
    await new Promise((r) => setTimeout(r, 5));
    b.fake.expireAccessTokens();
    await b.managed.managedFetch('echo', '{}');
    releaseFirst();
    expect((await slow).status).toBe(200);
    expect(b.fake.issuedRefreshes()).toBe(1);
    expect(b.client.isManagedModeEnabled()).toBe(true);
  });
});
