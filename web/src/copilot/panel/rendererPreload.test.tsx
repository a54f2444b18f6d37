// When the overlay loads the answer renderer: not for listening alone (silence holds none of
// it), but as soon as a heard line is on its way to an answer.
import { act, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { renderPage } from '../../test/renderPage';
import type * as MarkdownModule from '../../ui/markdown/Markdown';

const preload = vi.hoisted(() => ({ calls: 0, done: Promise.resolve() }));
vi.mock('../../ui/markdown/Markdown', async (importOriginal) => {
  const actual = await importOriginal<typeof MarkdownModule>();
  return {
    ...actual,
    preloadMarkdown: () => {
      preload.calls++;
      preload.done = actual.preloadMarkdown();
      return preload.done;
    },
  };
});

const json = (value: unknown) => new Response(JSON.stringify(value), { status: 200, headers: { 'Content-Type': 'application/json' } });
const sse = (texts: string[]) =>
  new Response(texts.map((t) => `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n`).join('') + 'data: [DONE]\n\n', {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
  });

describe('the answer renderer in the overlay', () => {
  it('is not loaded while listening hears nothing, and is once heard speech is transcribed', async () => {
    const page = await renderPage({
      label: 'main',
      path: '/',
      signedInAs: 'ada@example.com',
      commands: {
        set_window_height: () => null,
        set_window_size: () => null,
        update_shortcuts: () => null,
        check_system_audio_access: () => true,
        start_system_audio_capture: () => null,
        stop_system_audio_capture: () => null,
        update_vad_config: () => null,
        start_mic_capture: () => null,
        stop_mic_capture: () => null,
        'plugin:window|scale_factor': () => 1,
        'plugin:window|inner_size': () => ({ width: 675, height: 760 }),
      },
      prepare: async () => {
        (await import('../../ai/startPrompts')).startPrompts();
      },
    });
    page.backend.functions.set('stt', () => json({ transcript: 'What is your current role?' }));
    page.backend.functions.set('chat', () => sse(['[ANSWER: Current role]\n', 'I lead the platform team.']));
    await screen.findByTestId('overlay-bar');

    await page.user.click(screen.getByTestId('listen-toggle'));
    await screen.findByTestId('copilot-panel');
    await waitFor(() => expect(page.api.listenerCount('speech-detected')).toBe(1));
    // Listening, the panel open and waiting: a while passes with nothing heard.
    await act(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(preload.calls).toBe(0);

    act(() => page.api.deliver('speech-detected', 'UklGRg=='));
    await waitFor(() => expect(preload.calls).toBeGreaterThan(0));
    const thread = await screen.findByTestId('thread-transcript');
    await within(thread).findByText('I lead the platform team.', {}, { timeout: 5000 });
    // The warm-up renders out of sight in tasks of its own: let it end before the page goes.
    await act(() => preload.done);
  });
});
