// The recap pages' list of conversations against the local server in test mode: read again after
// every synchronisation that brought something, the first one after the list opened included,
// and whenever another window changes the stored conversations.
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { forgetClientInstances } from '../backend/testing/fakeBackend';
import { setUpLocalServer } from '../data/testing/localServer';
import { newDevice, openPage, type TestPage } from '../data/testing/page';
import { conversationRow, messageRow, seed, signIn } from '../data/testing/syncHelpers';
import type * as HistoryModule from './useHistory';

const server = setUpLocalServer();
let page: TestPage;
let serial = 0;

afterEach(() => {
  page?.close();
  vi.restoreAllMocks();
});

async function openPageSignedIn() {
  forgetClientInstances();
  page = await openPage({ device: newDevice(`history-${++serial}`), label: 'dashboard', backend: server.config });
  const email = `history${serial}-${Date.now()}@example.com`;
  await signIn(page, server, email);
  // The sign-in asks for a synchronisation shortly after; the test runs its own.
  page.data.cancelScheduledSync();
  const history = (await import('./useHistory')) as typeof HistoryModule;
  return { email, history };
}

// The list's hook with what each of its renders showed: the titles, or "loading".
function renderList(history: typeof HistoryModule) {
  const renders: string[][] = [];
  const hook = renderHook(() => {
    const h = history.useHistory();
    renders.push(h.isLoading ? ['loading'] : h.conversations.map((c) => c.title));
    return h;
  });
  return { hook, renders };
}

async function openList() {
  const { email, history } = await openPageSignedIn();
  const { hook } = renderList(history);
  await waitFor(() => expect(hook.result.current.isLoading).toBe(false));
  return { hook, email };
}

const standup = {
  id: 'conv_live',
  title: 'Standup',
  createdAt: 1,
  updatedAt: 2,
  messages: [{ id: 'm1', role: 'user' as const, content: 'Morning', timestamp: 1, origin: 'transcript' as const, speaker: 'Them' }],
};

const titles = (hook: { result: { current: ReturnType<typeof HistoryModule.useHistory> } }) => hook.result.current.conversations.map((c) => c.title);

describe('the list of conversations', () => {
  it('shows what the first synchronisation after it opened brought, and what every later one brings', async () => {
    const { hook, email } = await openList();
    expect(page.data.getSyncStatus().status).toBe('idle');
    expect(titles(hook)).toEqual([]);

    // Another device's conversation; the list opened before this window ever synchronised.
    await seed(server, email, { conversations: [conversationRow('conv_laptop', 1000)], messages: [messageRow('m_laptop', 'conv_laptop', 1000)] });
    const seen: string[] = [];
    const stop = page.data.subscribeSync((s) => seen.push(s.status));
    await act(() => page.run((d) => d.runSync()));
    stop();
    expect(seen).toEqual(['idle', 'syncing', 'success']);
    await waitFor(() => expect(titles(hook)).toEqual(['Title conv_laptop']));
    expect(hook.result.current.conversations[0]).toMatchObject({ messageCount: 1 });

    await seed(server, email, { conversations: [conversationRow('conv_phone', 2000)] });
    await act(() => page.run((d) => d.runSync()));
    await waitFor(() => expect(titles(hook)).toEqual(['Title conv_phone', 'Title conv_laptop']));
  });

  it('reads the list again when another window says the stored conversations changed', async () => {
    const { hook } = await openList();
    const { CONVERSATIONS_CHANGED_KEY } = page.data;
    const before = localStorage.getItem(CONVERSATIONS_CHANGED_KEY);
    // The overlay's save, as far as this window's database and storage go; the web view then
    // tells the other windows with a storage event, which jsdom does not send.
    await page.data.saveConversation({
      id: 'conv_live',
      title: 'Standup',
      createdAt: 1,
      updatedAt: 2,
      messages: [{ id: 'm1', role: 'user', content: 'Morning', timestamp: 1, origin: 'transcript', speaker: 'Them' }],
    });
    const signal = localStorage.getItem(CONVERSATIONS_CHANGED_KEY);
    expect(signal).not.toBeNull();
    expect(signal).not.toBe(before);
    expect(titles(hook)).toEqual([]);

    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: CONVERSATIONS_CHANGED_KEY, newValue: signal }));
    });
    await waitFor(() => expect(titles(hook)).toEqual(['Standup']));

    await page.data.deleteConversation('conv_live');
    expect(localStorage.getItem(CONVERSATIONS_CHANGED_KEY)).not.toBe(signal);
    // A change of another key is none of the list's business.
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'theme', newValue: 'dark' }));
    });
    await new Promise((r) => setTimeout(r, 50));
    expect(titles(hook)).toEqual(['Standup']);
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: CONVERSATIONS_CHANGED_KEY, newValue: 'x' }));
    });
    await waitFor(() => expect(titles(hook)).toEqual([]));
  });
});

describe('the list read before the page renders', () => {
  it('is what the first render shows, and the page still reads the list itself', async () => {
    const { history } = await openPageSignedIn();
    await page.data.saveConversation(standup);
    await history.readHistoryEarly();
    const { hook, renders } = renderList(history);
    expect(renders[0]).toEqual(['Standup']);
    expect(renders).not.toContainEqual(['loading']);
    // Its own read, once mounted, follows a change made after the early one.
    await page.data.deleteConversation('conv_live');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: page.data.CONVERSATIONS_CHANGED_KEY, newValue: 'x' }));
    });
    await waitFor(() => expect(titles(hook)).toEqual([]));
  });

  it.each([
    [
      'another window changed the stored conversations',
      () => window.dispatchEvent(new StorageEvent('storage', { key: page.data.CONVERSATIONS_CHANGED_KEY, newValue: 'y' })),
    ],
    ['a synchronisation went through', () => page.run((d) => d.runSync())],
  ])('is left unused when %s since it was read', async (_case, change) => {
    const { history } = await openPageSignedIn();
    await history.readHistoryEarly();
    // The change lands in the database after the early read, before the page renders.
    await page.data.saveConversation(standup);
    await act(async () => {
      await change();
    });
    const { hook, renders } = renderList(history);
    expect(renders[0]).toEqual(['loading']);
    await waitFor(() => expect(titles(hook)).toEqual(['Standup']));
  });

  it('serves only the first page that shows the list', async () => {
    const { history } = await openPageSignedIn();
    await history.readHistoryEarly();
    const first = renderList(history);
    expect(first.renders[0]).toEqual([]);
    await page.data.saveConversation(standup);
    first.hook.unmount();
    const second = renderList(history);
    expect(second.renders[0]).toEqual(['loading']);
    await waitFor(() => expect(titles(second.hook)).toEqual(['Standup']));
  });
});
