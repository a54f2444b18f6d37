// The recap pages in a dashboard window over the SQL test database: the recaps list's paging,
// search and marks, selection and deletion, and the recap page's jump from a quote to the
// transcript, its following of new content, and a conversation that is not there.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import type { Conversation } from '../data';
import type * as Conversations from '../data/conversations';
import { FakeBackend, streamOf } from '../backend/testing/fakeBackend';
import { findHeading, renderPage } from '../test/renderPage';

const SIGNED_IN = { label: 'dashboard', signedInAs: 'ada@example.com' } as const;
const DAY = 24 * 60 * 60 * 1000;

afterEach(() => {
  vi.unstubAllGlobals();
  vi.doUnmock('../data/conversations');
  vi.restoreAllMocks();
});

function conversation(i: number, title: string, updatedAt: number, texts: string[] = ['Hello there', 'Hi']): Conversation {
  return {
    id: `conv_${i}`,
    title,
    createdAt: updatedAt - 60_000,
    updatedAt,
    messages: texts.map((content, k) => ({
      id: `msg_${i}_${k}`,
      role: 'user',
      content,
      timestamp: updatedAt - 1000 + k,
      origin: 'transcript',
      speaker: k % 2 ? 'You' : 'Them',
    })),
  };
}

async function seed(conversations: Conversation[]) {
  const data = await import('../data');
  for (const c of conversations) await data.saveConversation(c);
}

// An observer the test drives: each sentinel it watches comes into view only when told.
class ManualObserver {
  static all: ManualObserver[] = [];
  targets: Element[] = [];
  constructor(
    readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit = {},
  ) {
    ManualObserver.all.push(this);
  }
  observe(t: Element) {
    this.targets.push(t);
  }
  unobserve() {}
  disconnect() {
    this.targets = [];
  }
  takeRecords() {
    return [];
  }
  static intersect() {
    for (const o of ManualObserver.all) for (const target of o.targets) o.callback([{ isIntersecting: true, target } as IntersectionObserverEntry], o as never);
  }
}

describe('the recaps list', () => {
  it('shows 30 rows, then 60, then all 75 as the sentinel comes into view, watched inside the page’s scroll area', async () => {
    ManualObserver.all = [];
    const original = window.IntersectionObserver;
    window.IntersectionObserver = ManualObserver as unknown as typeof IntersectionObserver;
    onTestFinished(() => {
      window.IntersectionObserver = original;
    });
    const now = Date.now();
    await renderPage({ ...SIGNED_IN, path: '/chats', prepare: () => seed(Array.from({ length: 75 }, (_, i) => conversation(i, `Meeting ${i}`, now - i * 60_000))) });
    expect(await findHeading('Recaps')).toBeInTheDocument();
    await waitFor(() => expect(screen.getAllByTestId('recap-row')).toHaveLength(30));
    const sentinel = screen.getByTestId('recaps-sentinel');
    expect(sentinel).toHaveTextContent('Loading more…');
    const observer = await waitFor(() => {
      const o = ManualObserver.all.find((x) => x.targets.includes(sentinel));
      expect(o).toBeDefined();
      return o!;
    });
    expect(observer.options.rootMargin).toBe('300px');
    expect(observer.options.root).toBe(sentinel.closest('[data-page-scroll]'));
    expect(observer.options.root).not.toBeNull();
    act(() => ManualObserver.intersect());
    await waitFor(() => expect(screen.getAllByTestId('recap-row')).toHaveLength(60));
    act(() => ManualObserver.intersect());
    await waitFor(() => expect(screen.getAllByTestId('recap-row')).toHaveLength(75));
    expect(screen.queryByTestId('recaps-sentinel')).toBeNull();
  });

  it('marks the query in titles and snippets and drops a search answer that comes after the query changed', async () => {
    let releaseFirst: (value: Map<string, string>) => void = () => {};
    vi.doMock('../data/conversations', async (load) => {
      const real = await load<typeof Conversations>();
      return {
        ...real,
        searchConversationTranscripts: vi.fn(async (q: string) => {
          if (q === 'Ab') return new Promise<Map<string, string>>((r) => (releaseFirst = r));
          return real.searchConversationTranscripts(q);
        }),
      };
    });
    const now = Date.now();
    const { user } = await renderPage({
      ...SIGNED_IN,
      path: '/chats',
      prepare: () =>
        seed([
          conversation(1, 'AB testing plan', now - 1000),
          conversation(2, 'Weekly sync', now - 2000, ['We should run an aBc experiment next week', 'Agreed']),
          conversation(3, 'Hiring', now - 3000),
        ]),
    });
    await waitFor(() => expect(screen.getAllByTestId('recap-row')).toHaveLength(3));
    const box = screen.getByRole('textbox', { name: 'Search conversations...' });
    await user.type(box, 'Ab');
    await waitFor(() => expect(screen.getAllByTestId('recap-row')).toHaveLength(1));
    expect(within(screen.getByTestId('recap-row')).getByText('AB').tagName).toBe('MARK');
    await user.type(box, 'c');
    await waitFor(() => expect(screen.getAllByTestId('recap-row').map((r) => r.getAttribute('data-id'))).toEqual(['conv_2']));
    const snippet = within(screen.getByTestId('recap-row')).getByTestId('recap-snippet');
    expect(snippet).toHaveTextContent('We should run an aBc experiment');
    expect(within(snippet).getByText('aBc').tagName).toBe('MARK');
    // The answer for "Ab" arrives late, naming Hiring: it is not shown.
    act(() => releaseFirst(new Map([['conv_3', 'ab']])));
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.getAllByTestId('recap-row').map((r) => r.getAttribute('data-id'))).toEqual(['conv_2']);
    await user.clear(box);
    await waitFor(() => expect(screen.getAllByTestId('recap-row')).toHaveLength(3));
  });

  it('selects rows (a click on a row then selects rather than opens), selects all, clears and deletes the selection', async () => {
    const now = Date.now();
    const { user } = await renderPage({
      ...SIGNED_IN,
      path: '/chats',
      prepare: () => seed([conversation(1, 'Kick-off', now - 60_000), conversation(2, 'Retro', now - 120_000), conversation(3, 'Hiring sync', now - 180_000)]),
    });
    await waitFor(() => expect(screen.getAllByTestId('recap-row')).toHaveLength(3));
    const row = (title: string) => screen.getAllByTestId('recap-row').find((r) => r.textContent?.includes(title))!;
    await user.click(within(row('Kick-off')).getByRole('button', { name: 'Select conversation' }));
    expect(screen.getByTestId('selection-bar')).toHaveTextContent('1 selected');
    // While selecting, a click on a row selects it and stays on the list.
    await user.click(within(row('Retro')).getByText('Retro'));
    expect(screen.getByTestId('selection-bar')).toHaveTextContent('2 selected');
    expect(await findHeading('Recaps')).toBeInTheDocument();
    await user.click(within(screen.getByTestId('selection-bar')).getByRole('button', { name: 'Select all' }));
    expect(screen.getByTestId('selection-bar')).toHaveTextContent('3 selected');
    await user.click(within(screen.getByTestId('selection-bar')).getByRole('button', { name: 'Clear' }));
    expect(screen.queryByTestId('selection-bar')).toBeNull();

    await user.click(within(row('Kick-off')).getByRole('button', { name: 'Select conversation' }));
    await user.click(within(row('Hiring sync')).getByRole('button', { name: 'Select conversation' }));
    expect(within(row('Hiring sync')).getByRole('button', { name: 'Deselect conversation' })).toHaveAttribute('aria-pressed', 'true');
    await user.click(within(screen.getByTestId('selection-bar')).getByRole('button', { name: 'Delete 2' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete 2 conversations?' });
    await user.click(within(dialog).getByRole('button', { name: 'Delete 2' }));
    await waitFor(() => expect(screen.getAllByTestId('recap-row').map((r) => r.dataset.id)).toEqual(['conv_2']));
    expect(screen.queryByTestId('selection-bar')).toBeNull();
    const data = await import('../data');
    expect((await data.getConversationSummaries()).map((c) => c.id)).toEqual(['conv_2']);
  });

  it('says when nothing matches and when there is nothing at all', async () => {
    const { user } = await renderPage({ ...SIGNED_IN, path: '/chats', prepare: () => seed([conversation(1, 'Only one', Date.now() - 10 * DAY)]) });
    await waitFor(() => expect(screen.getAllByTestId('recap-row')).toHaveLength(1));
    await user.type(screen.getByRole('textbox', { name: 'Search conversations...' }), 'zzz');
    expect(await screen.findByText('No matching conversations')).toBeInTheDocument();
    expect(screen.getByText('Try a different search term or date range.')).toBeInTheDocument();
  });
});

describe('the recap page', () => {
  const LINES = [
    'We need to decide on the launch date for the new billing system before the end of the quarter.',
    'I am worried the migration scripts are not ready for the legacy accounts yet.',
    'Then let us keep March as the target and review the dry run in two weeks.',
  ];

  // `before` runs first on the page's fresh modules; `after` once the conversation is stored,
  // just before the page renders.
  async function openRecap(stored: boolean, { backend, before, after }: { backend?: FakeBackend; before?: () => void; after?: () => void } = {}) {
    const c = conversation(7, 'Launch', Date.now() - 60_000, LINES);
    const rendered = await renderPage({
      ...SIGNED_IN,
      backend,
      path: `/chats/view/${c.id}`,
      prepare: async () => {
        before?.();
        await seed([c]);
        const data = await import('../data');
        const saved = await data.getConversationById(c.id);
        if (stored) {
          const record = {
            conversationId: c.id,
            generatedAt: Date.now(),
            fingerprint: `${saved!.messages.length}:${saved!.updatedAt}`,
            scorecard: {
              kind: 'meeting',
              headline: 'March it is',
              summary: 'Launch in March.',
              keyPoints: [{ text: 'Migration risk', evidence: [{ quote: 'the migration scripts are NOT ready', severity: 'red', note: 'A blocker' }] }],
              decisions: [],
              actionItems: [],
              openQuestions: [],
              topics: [],
              moments: [],
            },
          };
          localStorage.setItem('conversation_scorecards_v1', JSON.stringify({ [c.id]: record }));
        }
        after?.();
      },
    });
    return { ...rendered, c };
  }

  it('jumps from a quote’s card to its line in the transcript, which flashes for 1.6 s', async () => {
    const scrolled: Element[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    const { user, c } = await openRecap(true);
    expect(await screen.findByText('March it is')).toBeInTheDocument();
    expect(screen.getByText('Reviewed a few seconds ago')).toBeInTheDocument();
    await user.hover(screen.getByTestId('evidence-chip'));
    const card = await screen.findByTestId('evidence-card');
    expect(card).toHaveAttribute('data-match', 'exact');
    expect(within(card).getByText('Line 2')).toBeInTheDocument();
    expect(within(card).getByText('the migration scripts are not ready').tagName).toBe('MARK');
    await user.click(within(card).getByRole('button', { name: 'Jump to transcript' }));
    const message = await waitFor(() => {
      const el = document.querySelector(`[data-message-id="msg_7_1"]`);
      expect(el).not.toBeNull();
      return el!;
    });
    expect(screen.queryByTestId('evidence-card')).toBeNull();
    expect(scrolled).toContain(message);
    expect(message).toHaveClass('tv-flash');
    await new Promise((r) => setTimeout(r, 1700));
    expect(message).not.toHaveClass('tv-flash');
    expect(c.id).toBe('conv_7');
  });

  it('follows new content near the bottom of the transcript and offers the latest when scrolled up', async () => {
    const { user } = await openRecap(true);
    await screen.findByText('March it is');
    await user.click(screen.getByRole('button', { name: /^Transcript/ }));
    await screen.findByTestId('recap-transcript');
    const area = document.querySelector<HTMLElement>('[data-page-scroll]')!;
    let height = 2000;
    Object.defineProperty(area, 'scrollHeight', { configurable: true, get: () => height });
    Object.defineProperty(area, 'clientHeight', { configurable: true, get: () => 500 });
    area.scrollTop = 1450;
    fireEvent.scroll(area);
    expect(screen.queryByRole('button', { name: 'Scroll to latest' })).toBeNull();
    // A question sent adds to the content: the view follows to the bottom.
    height = 2600;
    await user.type(screen.getByRole('textbox', { name: 'Type a message...' }), 'What next?{Enter}');
    await screen.findByText('What next?');
    await waitFor(() => expect(area.scrollTop).toBe(2600));
    area.scrollTop = 100;
    fireEvent.scroll(area);
    expect(await screen.findByRole('button', { name: 'Scroll to latest' })).toBeInTheDocument();
    height = 3000;
    await user.type(screen.getByRole('textbox', { name: 'Type a message...' }), 'And then?{Enter}');
    await screen.findByText('And then?');
    await new Promise((r) => setTimeout(r, 50));
    expect(area.scrollTop).toBe(100);
  });

  it('a scroll up wins over a follow still waiting for its frame', async () => {
    const { user } = await openRecap(true);
    await screen.findByText('March it is');
    await user.click(screen.getByRole('button', { name: /^Transcript/ }));
    await screen.findByTestId('recap-transcript');
    const area = document.querySelector<HTMLElement>('[data-page-scroll]')!;
    let height = 2000;
    Object.defineProperty(area, 'scrollHeight', { configurable: true, get: () => height });
    Object.defineProperty(area, 'clientHeight', { configurable: true, get: () => 500 });
    area.scrollTop = 1500;
    fireEvent.scroll(area);
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => frames.push(cb));
    vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((id) => {
      frames[id - 1] = () => {};
    });
    height = 2600;
    await user.type(screen.getByRole('textbox', { name: 'Type a message...' }), 'What next?{Enter}');
    await screen.findByText('What next?');
    expect(frames.length).toBeGreaterThan(0);
    area.scrollTop = 100;
    fireEvent.scroll(area);
    for (const frame of frames.splice(0)) frame(0);
    expect(area.scrollTop).toBe(100);
    expect(await screen.findByRole('button', { name: 'Scroll to latest' })).toBeInTheDocument();
  });

  // A chat whose first answer streams a piece and then waits, until its request is aborted; every
  // later question gets its whole answer at once.
  function streamingChat() {
    const piece = (text: string) => `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n`;
    const backend = new FakeBackend();
    const asked: Array<{ question: string; aborted: () => boolean }> = [];
    backend.functions.set('chat', (request, _user, signal) => {
      const body = JSON.parse(String(request.body)) as { messages: Array<{ role: string; content: unknown }> };
      const question = String(body.messages.at(-1)?.content ?? '');
      // The follow-up suggestions' job.
      if (question.startsWith('Conversation:')) return new Response(streamOf([piece('[]'), 'data: [DONE]\n\n']));
      asked.push({ question, aborted: () => signal?.aborted === true });
      if (asked.length > 1) return new Response(streamOf([piece('Second '), piece('answer.'), 'data: [DONE]\n\n']));
      const encoder = new TextEncoder();
      return new Response(
        new ReadableStream<Uint8Array>({
          start(controller) {
            controller.enqueue(encoder.encode(piece('FIRST partial answer')));
            signal?.addEventListener('abort', () => controller.error(new DOMException('The operation was aborted.', 'AbortError')));
          },
        }),
      );
    });
    return { backend, asked };
  }

  it.each([
    ['a suggestion clicked', 'click'],
    ['a question typed', 'type'],
  ])('takes %s while an answer streams: that answer stops, only the second shows and is saved', async (_case, how) => {
    const { backend, asked } = streamingChat();
    const { user, c } = await openRecap(true, {
      backend,
      before: () => localStorage.setItem('pinned_chat_suggestions', JSON.stringify([{ label: 'Who owns the dry run?', prompt: 'Who owns the dry run?' }])),
    });
    await screen.findByText('March it is');
    const box = screen.getByRole('textbox', { name: 'Type a message...' });
    await user.type(box, 'When do we launch?{Enter}');
    expect(await screen.findByText(/FIRST partial answer/)).toBeInTheDocument();

    if (how === 'click') {
      await user.click(screen.getByRole('button', { name: 'Who owns the dry run?' }));
    } else {
      await user.type(box, 'Who owns the dry run?');
      expect(screen.getByRole('button', { name: 'Send message' })).toBeEnabled();
      await user.keyboard('{Enter}');
    }
    expect(await screen.findByText('Second answer.')).toBeInTheDocument();
    expect(asked.map((a) => a.question)).toEqual(['When do we launch?', 'Who owns the dry run?']);
    expect(asked[0]!.aborted()).toBe(true);
    expect(screen.queryByText(/FIRST partial answer/)).toBeNull();

    const data = await import('../data');
    await waitFor(async () => expect((await data.getConversationById(c.id))?.messages.at(-1)?.content).toBe('Second answer.'));
    const saved = (await data.getConversationById(c.id))!.messages.map((m) => m.content);
    expect(saved.join('\n')).not.toContain('FIRST');
    expect(saved.slice(-2)).toEqual(['Who owns the dry run?', 'Second answer.']);
  });

  it("shows the review's loading state while the conversation is read", async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    let holding = false;
    vi.doMock('../data/conversations', async (load) => {
      const real = await load<typeof Conversations>();
      return {
        ...real,
        getConversationById: vi.fn(async (id: string) => {
          if (holding) await held;
          return real.getConversationById(id);
        }),
      };
    });
    await openRecap(true, { after: () => (holding = true) });
    const loading = await screen.findByTestId('scorecard-loading');
    expect(loading).toHaveTextContent('Reading the conversation…');
    expect(loading).toHaveTextContent('This takes a few seconds.');
    release();
    expect(await screen.findByText('March it is')).toBeInTheDocument();
    expect(screen.queryByTestId('scorecard-loading')).toBeNull();
  });

  it('says where a downloaded conversation went, or why it did not', async () => {
    let blobs = 0;
    Object.defineProperty(URL, 'createObjectURL', { configurable: true, value: () => `blob:tavelin://localhost/recap-${++blobs}` });
    Object.defineProperty(URL, 'revokeObjectURL', { configurable: true, value: () => {} });
    onTestFinished(() => {
      delete (URL as { createObjectURL?: unknown }).createObjectURL;
      delete (URL as { revokeObjectURL?: unknown }).revokeObjectURL;
    });
    const offered: Array<{ name: string; url: string }> = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      offered.push({ name: this.download, url: this.href });
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user, api } = await openRecap(true);
    await screen.findByText('March it is');
    const button = screen.getByRole('button', { name: /Download/ });
    await user.click(button);
    await waitFor(() => expect(offered).toEqual([{ name: 'launch.md', url: 'blob:tavelin://localhost/recap-1' }]));
    expect(button).toHaveTextContent('Downloaded');

    // Another download of the window, even of the same name, says nothing of this one.
    act(() => api.deliver('download-finished', { url: 'blob:tavelin://localhost/other', name: 'launch.md', path: '/home/ada/Downloads/launch.md' }));
    act(() => api.deliver('download-finished', { url: offered[0]!.url, name: 'launch.md', path: '/home/ada/Downloads/launch (1).md' }));
    const toast = await screen.findByText('Conversation downloaded');
    expect(toast.parentElement).toHaveTextContent('Saved to /home/ada/Downloads/launch (1).md');
    expect(screen.getAllByText('Conversation downloaded')).toHaveLength(1);

    await user.click(button);
    await waitFor(() => expect(offered).toHaveLength(2));
    act(() => api.deliver('download-failed', { url: offered[1]!.url, name: 'launch.md', error: 'No space left on device' }));
    expect(await screen.findByText("Couldn't download the conversation")).toBeInTheDocument();
    expect(screen.getByText('No space left on device')).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith('Failed to download conversation:', 'No space left on device');
  });

  it('says so for a conversation that is not there, and goes back', async () => {
    await renderPage({ ...SIGNED_IN, path: '/chats/view/conv_gone' });
    expect(await screen.findByText('No messages found')).toBeInTheDocument();
    expect(screen.getByText('Start a new message to get started')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Back' })).toBeInTheDocument();
  });
});
