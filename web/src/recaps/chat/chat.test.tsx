// The chat about a stored conversation against the local server in test mode: requests and
// their guard, what is saved, attachments and screenshots.
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Conversation, Message } from '../../data';
import { setUpLocalServer } from '../../data/testing/localServer';
import { chatReply, chatRequests, openCopilotPage, script, type CopilotPage } from '../../copilot/testing/liveServer';
import type * as ChatModule from './useChatCompletion';

const server = setUpLocalServer();
let page: CopilotPage;

afterEach(() => {
  page?.close();
  vi.restoreAllMocks();
});

const CONVERSATION_ID = 'sysaudio_conv_1750000000000_abc';

function heard(id: string, content: string, timestamp: number): Message {
  return { id, role: 'user', content, timestamp, speaker: 'Them', origin: 'transcript' };
}

const EARLIER: Message[] = [
  heard('msg_1_user', 'We ship the beta in May.', 1_750_000_000_001),
  { id: 'msg_2_assistant', role: 'assistant', content: 'Noted: beta in May.', timestamp: 1_750_000_000_002, origin: 'transcript', triageMode: 'note' },
];

// A recap chat of the fresh page, over its conversation state.
async function openChat(start: Conversation, commands: Record<string, () => unknown> = {}, prepare?: () => Promise<unknown> | unknown) {
  page = await openCopilotPage(server);
  await prepare?.();
  page.api
    .handle('get_app_version', () => '1.1.12')
    .handle('set_window_content_protected', () => null)
    .handle('set_always_on_top', () => null)
    .handle('set_app_icon_visibility', () => null)
    .handle('plugin:autostart|enable', () => null)
    .handle('plugin:posthog|capture', () => null);
  for (const [name, handler] of Object.entries(commands)) page.api.handle(name as never, handler as never);
  const { AppProvider } = await import('../../shell/app/AppProvider');
  const { useChatCompletion } = (await import('./useChatCompletion')) as typeof ChatModule;
  let conversation = start;
  const wrapper = ({ children }: { children: ReactNode }) => <AppProvider>{children}</AppProvider>;
  const hook = renderHook(
    () => {
      const chat = useChatCompletion(start.id, conversation, (c) => {
        conversation = c;
        hook?.rerender();
      });
      return chat;
    },
    { wrapper },
  );
  return { hook, conversation: () => conversation };
}

async function stored(id = CONVERSATION_ID) {
  return page.run((data) => data.getConversationById(id));
}

describe('asking about a conversation', () => {
  it('sends the transcript as context and the chat lane as history, and saves question and answer under the stored title', async () => {
    const conversation: Conversation = { id: CONVERSATION_ID, title: 'Beta planning', messages: EARLIER, createdAt: 1_750_000_000_000, updatedAt: 1_750_000_000_002 };
    const chat = await openChat({ ...conversation, title: '' }, {}, () => page.run((data) => data.saveConversation(conversation)));
    await script(server, 'chat', [chatReply(['Them said ', 'the beta ships in May.'])]);
    await act(() => chat.hook.result.current.submit('When is the beta?'));
    await waitFor(() => expect(chat.hook.result.current.isLoading).toBe(false));

    const [request] = await chatRequests(server);
    const system = String(request!.messages[0]!.content);
    expect(system).toContain('--- Conversation transcript (ground answers in this; attribute speakers) ---\nThem: We ship the beta in May.');
    expect(system).toContain('research and transcript analyst');
    // Only the chat lane is history; the heard lines reached the model as context.
    expect(request!.messages.slice(1)).toEqual([{ role: 'user', content: 'When is the beta?' }]);

    const saved = await stored();
    expect(saved!.title).toBe('Beta planning');
    expect(saved!.messages.slice(-2)).toMatchObject([
      { role: 'user', content: 'When is the beta?', origin: 'chat' },
      { role: 'assistant', content: 'Them said the beta ships in May.', origin: 'chat', citations: [{ n: -1, type: 'transcript', snippet: '1 line · Them' }] },
    ]);
    expect(chat.conversation().messages.at(-1)!.content).toBe('Them said the beta ships in May.');
  });

  it('keeps only the second of two quick submits: the first stops streaming and is never saved', async () => {
    const chat = await openChat({ id: CONVERSATION_ID, title: '', messages: EARLIER, createdAt: 0, updatedAt: 0 });
    await script(server, 'chat', [chatReply(['FIRST ', 'answer ', 'that ', 'is ', 'slow'], 150), chatReply(['Second answer.'])]);
    await act(async () => {
      void chat.hook.result.current.submit('First question?');
      await new Promise((r) => setTimeout(r, 200));
      void chat.hook.result.current.submit('Second question?');
    });
    await waitFor(() => expect(chat.hook.result.current.isLoading).toBe(false), { timeout: 5000 });
    await waitFor(async () => expect((await stored())?.messages.at(-1)?.content).toBe('Second answer.'));
    await new Promise((r) => setTimeout(r, 800));
    const saved = await stored();
    expect(saved!.messages.map((m) => m.content).join(' ')).not.toContain('FIRST');
    expect(
      chat
        .conversation()
        .messages.map((m) => m.content)
        .join(' '),
    ).not.toContain('FIRST');
    // A conversation not stored before takes the question as its title.
    expect(saved!.title).toBe('Second question?');
  });

  it('shows a failed stream, leaves the question in view and saves nothing', async () => {
    const chat = await openChat({ id: CONVERSATION_ID, title: 'x', messages: EARLIER, createdAt: 1, updatedAt: 1 });
    await script(server, 'chat', [{ status: 503, body: 'no provider' }]);
    await act(() => chat.hook.result.current.submit('Anything?'));
    expect(chat.hook.result.current.error).toBe('Backend chat error 503: no provider');
    expect(chat.conversation().messages.at(-1)).toMatchObject({ role: 'user', content: 'Anything?' });
    expect(await stored()).toBeNull();
  });
});

describe('attachments', () => {
  const png = (name: string) => new File([new Uint8Array([137, 80, 78, 71])], name, { type: 'image/png' });

  it('adds only as many chosen images as fit beside the ones attached', async () => {
    const chat = await openChat({ id: CONVERSATION_ID, title: '', messages: [], createdAt: 0, updatedAt: 0 });
    act(() => void chat.hook.result.current.addImages([1, 2, 3, 4, 5].map((i) => png(`${i}.png`))));
    await waitFor(() => expect(chat.hook.result.current.attachedFiles).toHaveLength(5));
    act(() => void chat.hook.result.current.addImages([png('6.png'), png('7.png'), new File(['x'], 'a.txt', { type: 'text/plain' }), png('8.png')]));
    await waitFor(() => expect(chat.hook.result.current.attachedFiles.map((f) => f.name)).toEqual(['1.png', '2.png', '3.png', '4.png', '5.png', '6.png']));
  });

  it('gives files read in the same millisecond ids of their own, so removing one keeps the other', async () => {
    const chat = await openChat({ id: CONVERSATION_ID, title: '', messages: [], createdAt: 0, updatedAt: 0 });
    vi.spyOn(Date, 'now').mockReturnValue(1_750_000_000_000);
    await act(async () => {
      await chat.hook.result.current.addFile(png('a.png'));
      await chat.hook.result.current.addFile(png('b.png'));
    });
    const [a, b] = chat.hook.result.current.attachedFiles;
    expect(a!.id).not.toBe(b!.id);
    act(() => chat.hook.result.current.removeFile(a!.id));
    expect(chat.hook.result.current.attachedFiles.map((f) => f.name)).toEqual(['b.png']);
  });
});

describe('screenshots', () => {
  const commands = { capture_to_base64: () => 'RlVMTA==', start_screen_capture: () => null };

  it('sends a selected region at once with the auto prompt, and ignores a selection nobody asked for', async () => {
    const config = { mode: 'auto', autoPrompt: 'Analyze this screenshot and provide insights', enabled: false };
    const chat = await openChat({ id: CONVERSATION_ID, title: '', messages: EARLIER, createdAt: 0, updatedAt: 0 }, commands, () =>
      localStorage.setItem('screenshot_config', JSON.stringify(config)),
    );
    await waitFor(() => expect(page.api.listenerCount('captured-selection')).toBe(1));
    act(() => page.api.deliver('captured-selection', 'U1RSQVk='));
    expect(chat.hook.result.current.attachedFiles).toEqual([]);

    await script(server, 'chat', [chatReply(['A slide with the roadmap.'])]);
    await act(() => chat.hook.result.current.captureScreenshot());
    expect(page.api.callsOf('start_screen_capture')).toHaveLength(1);
    expect(chat.hook.result.current.isScreenshotLoading).toBe(true);
    act(() => page.api.deliver('captured-selection', 'UkVHSU9O'));
    await waitFor(() => expect(chat.hook.result.current.isLoading).toBe(false));
    await waitFor(async () => expect((await chatRequests(server)).length).toBe(1));
    const [request] = await chatRequests(server);
    expect(request!.messages.at(-1)!.content).toEqual([
      { type: 'text', text: 'Analyze this screenshot and provide insights' },
      { type: 'image_url', image_url: { url: 'data:image/png;base64,UkVHSU9O' } },
    ]);
    expect(chat.hook.result.current.isScreenshotLoading).toBe(false);
  });

  it('only attaches a full-screen capture, whatever the processing mode', async () => {
    const config = { mode: 'auto', autoPrompt: 'Analyze this screenshot and provide insights', enabled: true };
    const chat = await openChat({ id: CONVERSATION_ID, title: '', messages: EARLIER, createdAt: 0, updatedAt: 0 }, commands, () =>
      localStorage.setItem('screenshot_config', JSON.stringify(config)),
    );
    await act(() => chat.hook.result.current.captureScreenshot());
    expect(chat.hook.result.current.attachedFiles).toMatchObject([{ type: 'image/png', base64: 'RlVMTA==', size: 8 }]);
    expect(chat.hook.result.current.attachedFiles[0]!.name).toMatch(/^screenshot_\d+\.png$/);
    expect(chat.hook.result.current.isFilesPopoverOpen).toBe(true);
    expect(await chatRequests(server)).toEqual([]);
  });

  it('refuses a seventh file', async () => {
    const chat = await openChat({ id: CONVERSATION_ID, title: '', messages: [], createdAt: 0, updatedAt: 0 }, commands);
    for (let i = 0; i < 6; i++) await act(() => chat.hook.result.current.handleScreenshotSubmit(`SU1H${i}`));
    await act(() => chat.hook.result.current.handleScreenshotSubmit('TUFYRQ=='));
    expect(chat.hook.result.current.attachedFiles).toHaveLength(6);
    expect(chat.hook.result.current.error).toBe('You can only upload 6 files');
  });
});
