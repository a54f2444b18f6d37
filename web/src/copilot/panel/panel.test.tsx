// The overlay copilot panel as the overlay window shows it, over the fake page API and a fake
// hosted backend.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FakeBackend } from '../../backend/testing/fakeBackend';
import type { CommandHandlers } from '../../bridge/testing/fakePageApi';
import { renderPage, type RenderedPage } from '../../test/renderPage';

const COMMANDS: CommandHandlers = {
  set_window_height: () => null,
  set_window_size: () => null,
  update_shortcuts: () => null,
  open_dashboard: () => null,
  check_system_audio_access: () => true,
  request_system_audio_access: () => null,
  start_system_audio_capture: () => null,
  stop_system_audio_capture: () => null,
  update_vad_config: () => null,
  start_mic_capture: () => null,
  stop_mic_capture: () => null,
  capture_to_base64: () => 'U0NSRUVO',
  'plugin:window|scale_factor': () => 1,
  'plugin:window|inner_size': () => ({ width: 675, height: 760 }),
  'plugin:window|start_resize_dragging': () => null,
};

function sse(texts: string[]): Response {
  const body = texts.map((t) => `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n`).join('') + 'data: [DONE]\n\n';
  return new Response(body, { status: 200, headers: { 'Content-Type': 'text/event-stream' } });
}

function json(value: unknown): Response {
  return new Response(JSON.stringify(value), { status: 200, headers: { 'Content-Type': 'application/json' } });
}

interface Overlay extends RenderedPage {
  chatBodies: Array<{ messages: Array<{ role: string; content: unknown }> }>;
}

async function overlay({ commands = {}, backend }: { commands?: CommandHandlers; backend?: (b: FakeBackend) => void } = {}): Promise<Overlay> {
  const chatBodies: Overlay['chatBodies'] = [];
  const page = await renderPage({
    label: 'main',
    path: '/',
    signedInAs: 'ada@example.com',
    commands: { ...COMMANDS, ...commands },
    prepare: async () => {
      (await import('../../ai/startPrompts')).startPrompts();
    },
  });
  page.backend.functions.set('stt', () => json({ transcript: 'What is your current role?' }));
  page.backend.functions.set('chat', (request) => {
    chatBodies.push(JSON.parse(String(request.body)));
    return sse(['[ANSWER: Current role]\n', 'I lead the platform team.']);
  });
  backend?.(page.backend);
  await screen.findByTestId('overlay-bar');
  return Object.assign(page, { chatBodies });
}

afterEach(() => vi.restoreAllMocks());

// Listening on, which opens the panel.
async function listenWithPanel(page: Overlay) {
  await page.user.click(screen.getByTestId('listen-toggle'));
  return screen.findByTestId('copilot-panel');
}

describe('the listen button and the panel', () => {
  it('listens, shows the heard line under "Them" and the triaged answer, and stops', async () => {
    const page = await overlay();
    await page.user.click(screen.getByTestId('listen-toggle'));
    await waitFor(() => expect(page.api.callsOf('start_system_audio_capture')).toHaveLength(1));
    expect(screen.getByTestId('listen-toggle')).toHaveAttribute('aria-label', 'Listening. Click to stop');
    // The panel is open from the start of listening, in a window grown to hold it, and says it
    // waits for speech.
    const panel = await screen.findByTestId('copilot-panel');
    expect(within(panel).getByText('Listening… captured speech will show up here.')).toBeInTheDocument();
    expect(screen.getByTestId('panel-toggle')).toHaveAttribute('aria-label', 'Hide details');
    expect(page.api.callsOf('set_window_height').at(-1)).toMatchObject({ height: 675 });
    await waitFor(() => expect(page.api.listenerCount('speech-detected')).toBe(1));

    act(() => page.api.deliver('speech-detected', 'UklGRg=='));
    const thread = await screen.findByTestId('thread-transcript');
    await within(thread).findByText('I lead the platform team.', {}, { timeout: 5000 });
    expect(within(thread).getByText('Them')).toBeInTheDocument();
    expect(within(thread).getByText('What is your current role?')).toBeInTheDocument();
    expect(within(thread).queryByText('Listening… captured speech will show up here.')).toBeNull();
    // The answer's heading: its mode, and the topic the model named.
    const heading = within(thread).getByTestId('triage-heading');
    expect(heading).toHaveTextContent('Suggested reply');
    expect(heading).toHaveTextContent('Current role');

    await page.user.click(screen.getByTestId('listen-toggle'));
    await waitFor(() => expect(page.api.callsOf('stop_system_audio_capture').length).toBeGreaterThanOrEqual(2));
    expect(screen.getByTestId('listen-toggle')).toHaveAttribute('aria-label', 'Start listening');
  });

  it('says in the transcript when heard speech could not be transcribed', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const page = await overlay({
      backend: (b) => b.functions.set('stt', () => new Response('Speech transcription is not available', { status: 503 })),
    });
    await listenWithPanel(page);
    await waitFor(() => expect(page.api.listenerCount('speech-detected')).toBe(1));
    act(() => page.api.deliver('speech-detected', 'UklGRg=='));
    const thread = await screen.findByTestId('thread-transcript');
    const line = await within(thread).findByTestId('untranscribed', {}, { timeout: 10_000 });
    expect(line).toHaveTextContent('Speech could not be transcribed: Backend stt error 503: Speech transcription is not available');
    expect(within(thread).queryByText('Listening… captured speech will show up here.')).toBeNull();
  });

  it('shows the access flow instead of listening when system audio is not allowed', async () => {
    // The system's permission flow; Linux has none (permission.test.tsx).
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue('MacIntel');
    const page = await overlay({ commands: { check_system_audio_access: () => false } });
    await page.user.click(screen.getByTestId('listen-toggle'));
    expect(await screen.findByText('Permission Required')).toBeInTheDocument();
    expect(screen.getByText('Grant access to capture system audio')).toBeInTheDocument();
    expect(screen.getByText('Setup Required')).toBeInTheDocument();
    expect(screen.getByTestId('listen-toggle')).toHaveAttribute('aria-label', 'Setup required - Click for instructions');
    expect(page.api.callsOf('start_system_audio_capture')).toEqual([]);
    // No side bar and no chat while access is missing.
    expect(screen.queryByRole('navigation', { name: 'Copilot' })).toBeNull();
  });
});

describe('the panel layout', () => {
  it('sizes the window for the columns it shows, and keeps the size it had when closed', async () => {
    localStorage.setItem('panel_layout', JSON.stringify({ chatOpen: true, chatWide: true, refOpen: true }));
    const page = await overlay();
    await listenWithPanel(page);
    await page.user.click(screen.getByRole('button', { name: 'Expand' }));
    expect(page.api.callsOf('set_window_size').at(-1)).toEqual({ width: 2000, height: 600 });
    expect(JSON.parse(localStorage.getItem('panel_layout')!)).toMatchObject({ isMaximized: true, chatOpen: true, chatWide: true, refOpen: true });

    await page.user.click(screen.getByTestId('panel-close'));
    await waitFor(() => expect(page.api.callsOf('set_window_size').at(-1)).toEqual({ width: 600, height: 88 }));
    expect(JSON.parse(localStorage.getItem('panel_layout')!)).toMatchObject({ expandedWidth: 675, expandedHeight: 760 });
    expect(localStorage.getItem('panel_dismissed')).toBe('true');
  });

  it('hands a left-button press on the corner grip to the window manager as a resize', async () => {
    const page = await overlay();
    const panel = await listenWithPanel(page);
    const grip = within(panel).getByRole('button', { name: 'Drag to resize' });
    expect(grip).toHaveAttribute('data-overlay-interactive');
    fireEvent.mouseDown(grip, { button: 2 });
    expect(page.api.callsOf('plugin:window|start_resize_dragging')).toEqual([]);
    fireEvent.mouseDown(grip, { button: 0 });
    expect(page.api.callsOf('plugin:window|start_resize_dragging')).toEqual([{ value: 'SouthEast' }]);
  });

  it('does not keep the size of a window at bar height', async () => {
    const page = await overlay({ commands: { 'plugin:window|inner_size': () => ({ width: 675, height: 150 }) } });
    await listenWithPanel(page);
    await page.user.click(await screen.findByTestId('panel-close'));
    await waitFor(() => expect(localStorage.getItem('panel_dismissed')).toBe('true'));
    expect(JSON.parse(localStorage.getItem('panel_layout') ?? '{}').expandedHeight).toBeUndefined();
  });

  it('scrolls the thread with the arrow keys, but not while the caret is in the chat box', async () => {
    localStorage.setItem('panel_layout', JSON.stringify({ chatOpen: true }));
    const page = await overlay();
    await listenWithPanel(page);
    const box = await screen.findByRole('textbox', { name: 'Ask a question' });
    const inBox = fireEvent.keyDown(box, { key: 'ArrowUp' });
    expect(inBox).toBe(true);
    const elsewhere = fireEvent.keyDown(screen.getByTestId('copilot-panel'), { key: 'ArrowDown' });
    expect(elsewhere).toBe(false);
  });
});

describe('the chat column', () => {
  it('asks a quick action with its prompt under its label, opening the column', async () => {
    const page = await overlay({ backend: (b) => b.functions.set('chat', (r) => (page.chatBodies.push(JSON.parse(String(r.body))), sse(['Three points.']))) });
    await listenWithPanel(page);
    await page.user.click(screen.getByRole('button', { name: 'Recap' }));
    const column = await screen.findByTestId('chat-column');
    await within(column).findByText('Three points.');
    expect(within(column).getByText('Recap')).toBeInTheDocument();
    expect(within(column).getByRole('button', { name: 'Show prompt' })).toBeInTheDocument();
    const last = page.chatBodies.at(-1)!.messages.at(-1)!;
    expect(String(last.content)).toContain('short recap (3-4 bullets)');
  });

  it('sends two images alone as a question about them, and clears the box', async () => {
    localStorage.setItem('panel_layout', JSON.stringify({ chatOpen: true }));
    const page = await overlay({ backend: (b) => b.functions.set('chat', (r) => (page.chatBodies.push(JSON.parse(String(r.body))), sse(['A chart.']))) });
    await listenWithPanel(page);
    const chooser = await screen.findByTestId('chat-file-chooser');
    const png = (name: string) => new File([new Uint8Array([137, 80, 78, 71])], name, { type: 'image/png' });
    await page.user.upload(chooser, [png('a.png'), png('b.png')]);
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Remove attachment' })).toHaveLength(2));
    await page.user.click(screen.getByRole('button', { name: 'Send (Enter)' }));
    await screen.findByText('A chart.');
    const content = page.chatBodies.at(-1)!.messages.at(-1)!.content as Array<{ type: string; text?: string; image_url?: { url: string } }>;
    expect(content[0]).toEqual({ type: 'text', text: "What's in this image?" });
    expect(content.slice(1).map((c) => c.image_url?.url)).toEqual(['data:image/png;base64,iVBORw==', 'data:image/png;base64,iVBORw==']);
    expect(screen.queryAllByRole('button', { name: 'Remove attachment' })).toHaveLength(0);
  });

  it('shows a failed answer where the question was asked, and "Retry" asks it again', async () => {
    localStorage.setItem('panel_layout', JSON.stringify({ chatOpen: true }));
    let down = true;
    const page = await overlay({
      backend: (b) =>
        b.functions.set('chat', () => (down ? new Response('Chat is not available: no AI provider is configured', { status: 503 }) : sse(['The budget is fixed.']))),
    });
    await listenWithPanel(page);
    const column = await screen.findByTestId('chat-column');
    await page.user.type(within(column).getByRole('textbox', { name: 'Ask a question' }), 'What about the budget?{Enter}');
    const failure = await within(column).findByTestId('chat-error', {}, { timeout: 15_000 });
    expect(failure).toHaveTextContent('Backend chat error 503: Chat is not available: no AI provider is configured');
    expect(within(column).getByText('What about the budget?')).toBeInTheDocument();
    // Not in the transcript's column.
    expect(screen.queryByTestId('copilot-error')).toBeNull();

    down = false;
    await page.user.click(within(failure).getByRole('button', { name: 'Retry' }));
    await within(column).findByText('The budget is fixed.', {}, { timeout: 15_000 });
    expect(within(column).queryByTestId('chat-error')).toBeNull();
    expect(within(column).getAllByText('What about the budget?')).toHaveLength(1);
  }, 45_000);

  it('allows two pins at most', async () => {
    localStorage.setItem('panel_layout', JSON.stringify({ chatOpen: true }));
    const page = await overlay();
    await listenWithPanel(page);
    const column = await screen.findByTestId('chat-column');
    const pins = () => within(column).getAllByRole('button', { name: /Pin suggestion|Unpin|Max 2 pinned/ });
    await page.user.click(pins()[0]!);
    await page.user.click(within(column).getAllByRole('button', { name: 'Pin suggestion' })[0]!);
    expect(within(column).getAllByRole('button', { name: 'Unpin' })).toHaveLength(2);
    for (const button of within(column).getAllByRole('button', { name: 'Max 2 pinned' })) expect(button).toBeDisabled();
    expect(JSON.parse(localStorage.getItem('pinned_chat_suggestions')!)).toHaveLength(2);
  });
});

describe('the quick settings', () => {
  it('names the matching preset, or says the values are the user’s own', async () => {
    const page = await overlay();
    const panel = await listenWithPanel(page);
    await page.user.click(within(panel).getByRole('button', { name: 'Settings' }));
    await page.user.click(within(panel).getByRole('button', { name: 'Normal' }));
    expect(screen.getByTestId('preset-description')).toHaveTextContent('Balanced for typical conversations');
    expect(page.api.callsOf('update_vad_config').at(-1)).toMatchObject({ config: { sensitivity_rms: 0.012, noise_gate_threshold: 0.003, hop_size: 1024 } });
    await page.user.click(screen.getByRole('button', { name: 'Advanced Settings' }));
    fireEvent.change(screen.getByRole('slider', { name: 'Speech Sensitivity (Raw)' }), { target: { value: '12.5' } });
    expect(screen.getByTestId('preset-description')).toHaveTextContent('Custom sensitivity values');
    await page.user.click(await screen.findByRole('button', { name: 'Reset to Defaults' }));
    await waitFor(() =>
      expect(page.api.callsOf('update_vad_config').at(-1)).toMatchObject({
        config: { sensitivity_rms: 0.012, peak_threshold: 0.035, silence_chunks: 45, enabled: true },
      }),
    );
    expect(JSON.parse(localStorage.getItem('vad_config')!)).toMatchObject({ silence_chunks: 45 });
  });
});
