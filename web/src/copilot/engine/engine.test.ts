// The live copilot engine against the local server in test mode: heard segments through the
// hosted "stt" into the conversation, turns answered by the hosted "chat", and what ends up in
// the database.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startLocalServer, type LocalServer } from '../../data/testing/localServer';
import type * as EngineModule from './LiveCopilot';
import { SOME_WAV_BASE64, chatReply, chatRequests, openCopilotPage, requestsTo, script, sttReply, until, type CopilotPage } from '../testing/liveServer';

let server: LocalServer;
let page: CopilotPage;
let engine: EngineModule.LiveCopilot;
let resizes: boolean[];

beforeAll(async () => {
  server = await startLocalServer();
}, 30_000);
afterAll(async () => {
  await server?.stop();
});

async function openEngine(options: { signedIn?: boolean; persona?: string; gapMs?: number; jobsDelayMs?: number; signalsDelayMs?: number } = {}) {
  page = await openCopilotPage(server, options);
  const { LiveCopilot } = (await import('./LiveCopilot')) as typeof EngineModule;
  resizes = [];
  engine = new LiveCopilot({
    persona: () => options.persona ?? '',
    outputDeviceId: () => 'default',
    resizeWindow: (expanded) => {
      resizes.push(expanded);
    },
    turnOptions: { sentenceGapMs: 40, gapMs: options.gapMs ?? 80 },
    // The background jobs would take scripted replies meant for the answers.
    textJobsDelayMs: options.jobsDelayMs ?? 600_000,
    signalsJobDelayMs: options.signalsDelayMs ?? 600_000,
  });
  engine.attach();
  await until(() => page.api.listenerCount('speech-detected') === 1, 'the speech listener');
}

beforeEach(async () => {
  await server.control('POST', '/reset');
});
afterEach(async () => {
  engine?.detach();
  await engine?.flushSave();
  page?.close();
  vi.restoreAllMocks();
});

const state = () => engine.getState();
const messages = () => state().conversation.messages;

async function storedMessages() {
  return page.rows<{ id: string; role: string; content: string; meta: string | null }>(
    'SELECT id, role, content, meta FROM messages WHERE conversation_id = ? AND deleted_at IS NULL ORDER BY timestamp, id',
    [state().conversation.id],
  );
}

function hear(base64 = SOME_WAV_BASE64) {
  page.api.deliver('speech-detected', base64);
}

describe('listening', () => {
  it('turns a segment into a heard line and a triaged answer, and stores both with their meta', async () => {
    await openEngine();
    await script(server, 'stt', [sttReply('What is your current role?')]);
    await script(server, 'chat', [chatReply(['[ANSWER: Curr', 'ent role]\n', 'I lead the ', 'platform team.'])]);
    await engine.startCapture();
    expect(page.api.callsOf('start_system_audio_capture')).toEqual([{ vadConfig: state().vadConfig, deviceId: null }]);
    expect(state().conversation.id).toMatch(/^sysaudio_conv_\d+_[a-z0-9]+$/);

    hear();
    await until(() => messages().length === 2 && !state().isAIProcessing, 'the answer');
    const [answer, line] = messages();
    expect(line).toMatchObject({ role: 'user', content: 'What is your current role?', speaker: 'Them', origin: 'transcript' });
    expect(answer).toMatchObject({
      role: 'assistant',
      content: 'I lead the platform team.',
      origin: 'transcript',
      triageMode: 'answer',
      triageTopic: 'Current role',
    });
    expect(state()).toMatchObject({ lastAIResponse: 'I lead the platform team.', lastTriageMode: 'answer', lastTriageTopic: 'Current role' });
    expect(state().conversation.title).toBe('What is your current role?');

    // The request: the copilot prompt with triage, the heard line as "Them: ...", the turn context.
    const [request] = await chatRequests(server);
    const system = String(request!.messages[0]!.content);
    expect(system).toContain('TRIAGE (overrides every earlier instruction');
    expect(system).toContain('--- LATEST TURN (judge THIS one) ---\nThem: What is your current role?');
    expect(request!.messages.at(-1)).toEqual({ role: 'user', content: 'Them: What is your current role?' });

    // Saved 500 ms after the change, with the meta.
    const rows = await until(async () => {
      const r = await storedMessages();
      return r.length === 2 ? r : null;
    }, 'the saved messages');
    expect(rows.map((r) => [r.role, r.content, JSON.parse(r.meta ?? '{}')])).toEqual([
      ['user', 'What is your current role?', { speaker: 'Them', origin: 'transcript' }],
      ['assistant', 'I lead the platform team.', { origin: 'transcript', triageMode: 'answer', triageTopic: 'Current role' }],
    ]);
    expect(rows[1]!.id).toBe(answer!.id);
  });

  it('shows and stores nothing for [SKIP], and nothing for a stream that ends inside its tag', async () => {
    await openEngine();
    await script(server, 'stt', [sttReply('Hi everyone, can you hear me okay'), sttReply('Let me share my screen now')]);
    await script(server, 'chat', [chatReply(['[SK', 'IP]']), chatReply(['[NOTE: Scre'])]);
    await engine.startCapture();
    hear();
    await until(async () => (await chatRequests(server)).length === 1 && !state().isAIProcessing, 'the first answer');
    hear();
    await until(async () => (await chatRequests(server)).length === 2 && !state().isAIProcessing && messages().length === 2, 'the second answer');
    expect(messages().map((m) => m.role)).toEqual(['user', 'user']);
    expect(state().lastAIResponse).toBe('');
    expect(state().lastTriageMode).toBeUndefined();
  });

  it('keeps a stream that fails part-way out of the conversation and says why', async () => {
    await openEngine();
    await script(server, 'stt', [sttReply('What did the audit find?')]);
    const cut = chatReply(['[NOTE: Audit]\n', 'Two findings: '], 20, { end: false });
    cut.pieces.push({ delayMs: 150, destroy: true });
    await script(server, 'chat', [cut]);
    await engine.startCapture();
    hear();
    await until(() => state().error !== '' && !state().isAIProcessing, 'the failure');
    expect(state().error).not.toContain('Error in fetchAIResponse');
    // What came before the break was shown, and is not taken for a whole answer.
    expect(state()).toMatchObject({ lastAIResponse: 'Two findings: ', lastTriageMode: 'note' });
    expect(messages().filter((m) => m.role === 'assistant')).toEqual([]);
    await new Promise((r) => setTimeout(r, 700));
    expect((await storedMessages()).map((r) => r.role)).toEqual(['user']);
  });

  it('answers "Answer now" without triage, even what the model would have skipped', async () => {
    // A long gap: the fragment is still held when the user asks.
    await openEngine({ gapMs: 60_000 });
    await script(server, 'stt', [sttReply('so the renewal is')]);
    await script(server, 'chat', [chatReply(['Confirm the renewal date and the seat count.'])]);
    await engine.startCapture();
    hear();
    await until(() => messages().length === 1, 'the heard line');
    engine.answerNow();
    await until(() => messages().length === 2 && !state().isAIProcessing, 'the forced answer');
    expect(messages()[0]).toMatchObject({ role: 'assistant', content: 'Confirm the renewal date and the seat count.', origin: 'transcript' });
    expect(messages()[0]!.triageMode).toBeUndefined();
    expect(state().lastTriageMode).toBe('answer');
    const [request] = await chatRequests(server);
    expect(String(request!.messages[0]!.content)).not.toContain('TRIAGE');
  });
});

describe('"Answer now" and the chat, when the model writes triage tags all the same', () => {
  it('shows and stores the answer without its tag, and never asks it to skip', async () => {
    await openEngine({ gapMs: 60_000 });
    await script(server, 'stt', [sttReply('What is your current role?'), sttReply('so the renewal is')]);
    await script(server, 'chat', [
      chatReply(['[ANSWER: Current role]\n', 'I lead the platform team.']),
      chatReply(['[ANS', 'WER: Renewal]\n', 'Confirm the renewal date.']),
      chatReply(['[NOTE: Recap]\n', 'They asked about your role and the renewal.']),
    ]);
    await engine.startCapture();
    hear();
    await until(() => messages().length === 1, 'the first line');
    // The first turn is answered (and listed as covered) before the second is heard.
    await until(() => messages().length === 2 && !state().isAIProcessing, 'the first answer');
    hear();
    await until(() => messages().length === 3, 'the held line');
    const shown: string[] = [];
    const stop = engine.subscribe(() => shown.push(state().lastAIResponse));
    engine.answerNow();
    await until(() => messages().length === 4 && !state().isAIProcessing, 'the forced answer');
    stop();
    expect(messages()[0]).toMatchObject({ role: 'assistant', content: 'Confirm the renewal date.', origin: 'transcript' });
    expect(state().lastAIResponse).toBe('Confirm the renewal date.');
    expect(shown.filter((t) => t.includes('['))).toEqual([]);
    const forced = (await chatRequests(server))[1]!;
    const system = String(forced.messages[0]!.content);
    expect(system).toContain('--- ALREADY COVERED');
    expect(system).not.toMatch(/skip/i);

    await engine.handleQuickActionClick('Give me a recap', [], 'Recap');
    await until(() => !state().isChatProcessing && messages()[0]?.origin === 'chat' && messages()[0]?.role === 'assistant', 'the chat answer');
    expect(messages()[0]!.content).toBe('They asked about your role and the renewal.');
    expect(state().chatResponse).toBe('They asked about your role and the renewal.');
  });
});

describe('the panel while listening', () => {
  it('opens with the window grown when listening starts, before any speech, and closes when it stops', async () => {
    await openEngine();
    expect(state().isPopoverOpen).toBe(false);
    await engine.startCapture();
    expect(state().isPopoverOpen).toBe(true);
    expect(resizes).toEqual([true]);
    await engine.stopCapture();
    expect(state().isPopoverOpen).toBe(false);
  });

  it('stays closed once dismissed, through speech, answers and the next listening, until a new conversation', async () => {
    await openEngine();
    await script(server, 'stt', [sttReply('What is your current role?')]);
    await script(server, 'chat', [chatReply(['I lead the platform team.'])]);
    await engine.startCapture();
    // Closed by the user while listening.
    engine.setPanelDismissed(true);
    engine.setIsPopoverOpen(false);
    hear();
    await until(() => messages().length === 2 && !state().isAIProcessing, 'the answer');
    expect(state().isPopoverOpen).toBe(false);
    await engine.stopCapture();
    await engine.startCapture();
    expect(state().isPopoverOpen).toBe(false);
    expect(page.device.storage.getItem('panel_dismissed')).toBe('true');

    engine.startNewConversation();
    expect(state().isPopoverOpen).toBe(true);
    expect(page.device.storage.getItem('panel_dismissed')).toBe('false');
  });
});

describe('the page and the capture', () => {
  it('stops the system and microphone captures when the page goes away while listening', async () => {
    await openEngine();
    await engine.startCapture();
    const stops = page.api.callsOf('stop_system_audio_capture').length;
    window.dispatchEvent(new Event('pagehide'));
    expect(page.api.callsOf('stop_system_audio_capture')).toHaveLength(stops + 1);
    expect(page.api.callsOf('stop_mic_capture')).toHaveLength(1);
  });

  it.each([
    ['stops a capture that no page listens to', true, 1],
    ['leaves the back end alone when nothing runs', false, 0],
  ])('at start %s', async (_name, running, stops) => {
    page = await openCopilotPage(server);
    page.api.handle('get_capture_status', () => running);
    const { LiveCopilot } = (await import('./LiveCopilot')) as typeof EngineModule;
    engine = new LiveCopilot({ persona: () => '', outputDeviceId: () => 'default', resizeWindow: () => {} });
    engine.attach();
    await until(() => page.api.callsOf('get_capture_status').length === 1, 'the status asked');
    await new Promise((r) => setTimeout(r, 50));
    expect(page.api.callsOf('stop_system_audio_capture')).toHaveLength(stops);
  });
});

describe('transcription failures', () => {
  it('tries the hosted "stt" again after a failure and goes on with its transcript', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await openEngine();
    await script(server, 'stt', [{ status: 503, body: 'busy' }, sttReply('We should talk about the budget')]);
    await script(server, 'chat', [chatReply(['[SKIP]'])]);
    await engine.startCapture();
    hear();
    await until(() => messages().length === 1, 'the heard line', 10_000);
    expect(messages()[0]!.content).toBe('We should talk about the budget');
    expect(await requestsTo(server, '/functions/v1/stt')).toHaveLength(2);
    expect(state().error).toBe('');
  });

  it('shows the last failure after three attempts and stores nothing', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await openEngine();
    const busy = { status: 503, body: 'speech service busy' };
    await script(server, 'stt', [busy, busy, busy]);
    await engine.startCapture();
    hear();
    await until(() => state().error !== '', 'the error', 10_000);
    expect(state().error).toBe('Backend stt error 503: speech service busy');
    expect(state().isProcessing).toBe(false);
    expect(state().isPopoverOpen).toBe(true);
    expect(messages()).toEqual([]);
    expect(await requestsTo(server, '/functions/v1/stt')).toHaveLength(3);
  });

  it('says "Not signed in." and sends nothing without a session', async () => {
    await openEngine({ signedIn: false });
    await engine.startCapture();
    hear();
    await until(() => state().error !== '', 'the error');
    expect(state().error).toBe('Not signed in.');
    expect(await requestsTo(server, '/functions/v1/')).toEqual([]);
  });

  it('refreshes an expired session once and answers', async () => {
    await openEngine();
    await script(server, 'stt', [sttReply('Can you send me the deck?')]);
    await script(server, 'chat', [chatReply(['[ACTION: Send the deck]\n- I send it today'])]);
    await server.control('POST', '/expire-tokens', { email: page.email });
    await engine.startCapture();
    hear();
    await until(() => messages().length === 2 && !state().isAIProcessing, 'the answer');
    expect(messages()[0]).toMatchObject({ triageMode: 'action', triageTopic: 'Send the deck', content: '- I send it today' });
    const refreshes = (await requestsTo(server, '/auth/v1/token')).length;
    expect(refreshes).toBe(1);
  });
});

describe('quick actions and saving', () => {
  it('stores the shown line and the question with their own ids, and a joined turn only once', async () => {
    // Room for the second fragment's transcription on a busy machine, so the two make one turn.
    await openEngine({ gapMs: 1500 });
    await script(server, 'stt', [sttReply('so what is your'), sttReply('current role?')]);
    await script(server, 'chat', [chatReply(['[SKIP]']), chatReply(['Ask about the team size.'])]);
    await engine.startCapture();
    hear();
    await until(() => messages().length === 1, 'the first fragment');
    hear();
    await until(async () => (await chatRequests(server)).length === 1 && !state().isAIProcessing, 'the turn answered');
    // The turn was answered as one: the shown line is the joined text.
    expect(state().lastTranscription).toBe('so what is your current role?');

    await engine.handleQuickActionClick('Follow-up questions', [], 'Follow-up questions');
    await until(() => !state().isChatProcessing, 'the chat answer');
    const heard = messages().filter((m) => m.role === 'user' && m.origin === 'transcript');
    expect(heard.map((m) => m.content)).toEqual(['current role?', 'so what is your']);
    expect(messages()[0]).toMatchObject({ role: 'assistant', origin: 'chat', content: 'Ask about the team size.' });
    expect(messages()[1]).toMatchObject({ role: 'user', origin: 'chat', content: 'Follow-up questions', displayLabel: 'Follow-up questions' });
    // The chat lane sends the transcript as context and cites it.
    expect(messages()[0]!.citations?.[0]).toMatchObject({ n: -1, type: 'transcript', snippet: '2 lines · Them' });
    const ids = messages().map((m) => m.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('commits a shown line that is not stored yet before the question, in the same millisecond, under its own id', async () => {
    await openEngine();
    await script(server, 'chat', [chatReply(['Sure.'])]);
    await engine.startCapture();
    // An answer to a line that was shown but not stored (the caller had committed nothing).
    await engine.processWithAI('Budget is fixed', '', [], [], 'Them', undefined, { forced: true, skipUserCommit: true });
    expect(state()).toMatchObject({ lastTranscription: 'Budget is fixed', lastSpeaker: 'Them' });
    // The line and the question are committed within one millisecond.
    vi.spyOn(Date, 'now').mockReturnValue(Date.now());
    await script(server, 'chat', [chatReply(['Noted.'])]);
    await engine.handleQuickActionClick('Recap', [], 'Recap');
    await until(() => !state().isChatProcessing, 'the chat answer');
    const users = messages().filter((m) => m.role === 'user');
    expect(users.map((m) => [m.content, m.origin])).toEqual([
      ['Recap', 'chat'],
      ['Budget is fixed', 'transcript'],
    ]);
    expect(users[0]!.timestamp).toBe(users[1]!.timestamp);
    expect(users[0]!.id).not.toBe(users[1]!.id);
    vi.mocked(Date.now).mockRestore();
    const rows = await until(async () => {
      const r = await storedMessages();
      return r.filter((x) => x.role === 'user').length === 2 ? r : null;
    }, 'both user rows stored');
    expect(
      rows
        .filter((r) => r.role === 'user')
        .map((r) => r.content)
        .sort(),
    ).toEqual(['Budget is fixed', 'Recap']);
  });

  it('saves again when a change lands while a save runs, with nothing after it', async () => {
    await openEngine();
    await engine.startCapture();
    // The first statement of the first save waits long enough for the next save's timer to
    // fire meanwhile; the change that starts that timer comes while the save runs.
    let held = false;
    page.api.handle('plugin:sql|execute', async (args) => {
      if (!held && /INSERT|UPDATE/i.test(String((args as { query?: string }).query))) {
        held = true;
        engine.commitHeardLine('Second line', 'Them');
        await new Promise((r) => setTimeout(r, 800));
      }
      return page.sql.invoke('plugin:sql|execute', args as Record<string, unknown>) as never;
    });
    engine.commitHeardLine('First line', 'Them');
    const rows = await until(
      async () => {
        const r = await storedMessages();
        return r.length === 2 ? r : null;
      },
      'both lines saved',
      5000,
    );
    expect(held).toBe(true);
    expect(rows.map((r) => r.content)).toEqual(['First line', 'Second line']);
  });

  it.each([
    ['the page goes away', () => window.dispatchEvent(new Event('pagehide'))],
    [
      'the page is hidden',
      () => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
        delete (document as { visibilityState?: string }).visibilityState;
      },
    ],
  ])('writes what is unsaved at once when %s, before the save would have come', async (_name, hide) => {
    await openEngine();
    await engine.startCapture();
    engine.commitHeardLine('Said just before the window closed', 'Them');
    const started = Date.now();
    hide();
    await until(async () => (await storedMessages()).length === 1, 'the line written');
    expect(Date.now() - started).toBeLessThan(500);
  });

  it('starts listening again at once while the last conversation’s save waits for the write lock, and stores it after', async () => {
    await openEngine();
    await engine.startCapture();
    const first = state().conversation.id;
    engine.commitHeardLine('Heard while listening', 'Them');
    await engine.stopCapture();
    // A line that lands after the stop is still unsaved when listening starts again.
    engine.commitHeardLine('Landed after the stop', 'Them');
    let release = () => {};
    const holding = page.data.withWriteLock(() => new Promise<void>((r) => (release = r)));
    const starting = engine.startCapture();
    try {
      await until(() => page.api.callsOf('start_system_audio_capture').length === 2, 'the second capture started', 2000);
      expect(state()).toMatchObject({ capturing: true, error: '' });
      expect(state().conversation.id).not.toBe(first);
      expect(state().conversation.messages).toEqual([]);
    } finally {
      release();
    }
    await Promise.all([holding, starting]);
    const rows = await until(async () => {
      const r = await page.rows<{ content: string }>('SELECT content FROM messages WHERE conversation_id = ? AND deleted_at IS NULL ORDER BY timestamp, id', [first]);
      return r.length === 2 ? r : null;
    }, 'the first conversation stored whole');
    expect(rows.map((r) => r.content)).toEqual(['Heard while listening', 'Landed after the stop']);
  });

  it('writes what is unsaved when listening stops, and leaves an opened conversation as it was', async () => {
    await openEngine();
    await engine.startCapture();
    const id = state().conversation.id;
    engine.commitHeardLine('First line', 'Them');
    engine.commitHeardLine('Second line', 'Them');
    await engine.stopCapture();
    expect((await storedMessages()).map((r) => r.content)).toEqual(['First line', 'Second line']);

    // Opening it again writes nothing: its clock and its place in the history stay.
    const [stored] = await page.rows<{ updated_at: number }>('SELECT updated_at FROM conversations WHERE id = ?', [id]);
    engine.startNewConversation();
    await engine.openConversation(id);
    // Any save would open a write transaction; the synchronisation's own are kept out.
    page.data.cancelScheduledSync();
    const transactions = () => page.api.callsOf('plugin:sql|execute').filter((a) => String(a.query).startsWith('BEGIN')).length;
    const before = transactions();
    expect(state().conversation.messages.map((m) => m.content)).toEqual(['Second line', 'First line']);
    expect(state().lastTranscription).toBe('Second line');
    await new Promise((r) => setTimeout(r, 700));
    await engine.flushSave();
    const [after] = await page.rows<{ updated_at: number }>('SELECT updated_at FROM conversations WHERE id = ?', [id]);
    expect(after!.updated_at).toBe(stored!.updated_at);
    expect(transactions()).toBe(before);
  });
});

describe('what the requests carry of the heard lines', () => {
  it('sends each heard line once, to the answer of its turn and to every background job', async () => {
    await openEngine({ gapMs: 1500, jobsDelayMs: 30, signalsDelayMs: 30 });
    const first = 'so what is your';
    const second = 'current role at the company, and which of the projects you shipped in the last quarter are you proudest of, and why?';
    await script(server, 'stt', [sttReply(first), sttReply(second)]);
    await server.control('PUT', '/functions/chat', chatReply(['[SKIP]']));
    await server.control('PUT', '/functions/stt-intel', { status: 200, body: { topics: ['Role'] } });
    await engine.startCapture();
    hear();
    await until(() => messages().length === 1, 'the first fragment');
    hear();
    const requests = await until(async () => {
      const r = await chatRequests(server);
      const intel = await requestsTo(server, '/functions/v1/stt-intel');
      return r.length >= 4 && intel.length >= 1 ? { chat: r, intel } : null;
    }, 'the answer, the three text jobs and the live signals');
    const times = (text: string, part: string) => text.split(part).length - 1;

    // The answer: the turn once as its latest message, and nothing of it as history or as
    // earlier dialog.
    const answer = requests.chat.find((r) => r.messages.at(-1)?.content === `Them: ${first} ${second}`);
    expect(answer).toBeDefined();
    expect(answer!.messages.slice(1, -1)).toEqual([]);
    expect(String(answer!.messages[0]!.content)).toContain('--- RECENT DIALOG (context only; oldest first) ---\n(nothing earlier)\n');

    // The jobs: the transcript holds each line once.
    const jobs = requests.chat.filter((r) => r !== answer).map((r) => String(r.messages.at(-1)?.content));
    expect(jobs.map((text) => text.split('\n')[0])).toEqual(expect.arrayContaining(['Conversation transcript so far:', 'Transcript:', 'Conversation so far:']));
    for (const text of [...jobs, ...requests.intel.map((r) => String(r.body))]) expect(times(text, second)).toBe(1);
  });
});

describe('background suggestions', () => {
  it('asks again only after 200 new characters, also once the transcript is longer than what is sent', async () => {
    await openEngine({ jobsDelayMs: 30 });
    await server.control('PUT', '/functions/chat', chatReply([JSON.stringify([{ label: 'What comes next?', prompt: 'What comes next in the plan?' }])]));
    const asked = async () =>
      (await chatRequests(server)).filter((r) => String(r.messages[0]?.content).includes('Propose 3-5 short, natural follow-up questions')).length;
    await engine.startCapture();
    // More than the 4,000 characters the suggestions see of the transcript.
    engine.commitHeardLine('word '.repeat(1000).trim(), 'Them');
    await until(async () => (await asked()) === 1 && state().liveInsights.length > 0, 'the first suggestions');
    engine.commitHeardLine('A short line of some sixty characters, well under the gate.', 'Them');
    await new Promise((r) => setTimeout(r, 300));
    expect(await asked()).toBe(1);
    engine.commitHeardLine('more '.repeat(50).trim(), 'Them');
    await until(async () => (await asked()) === 2, 'the suggestions after 200 new characters');
  });
});

describe('a change of the signed-in account', () => {
  it.each([
    ['the first sign-in', null, 'u1', 'none'],
    ['the same account again', 'u1', 'u1', 'none'],
    ['a sign-out', 'u1', null, 'save'],
    ['a switch straight to another account', 'u1', 'u2', 'drop'],
  ] as const)('%s: %s', async (_name, previous, next, change) => {
    const { accountChange } = await import('./useSystemAudio');
    expect(accountChange(previous, next)).toBe(change);
  });

  it.each([
    ['writes what is unsaved for the account that signed out', true, ['Heard before the sign-out']],
    ['writes nothing of it after a switch to another account', false, []],
  ])('%s, stops listening and starts over', async (_name, saveUnsaved, stored) => {
    await openEngine();
    await engine.startCapture();
    engine.commitHeardLine('Heard before the sign-out', 'Them');
    const heardIn = state().conversation.id;
    const stops = page.api.callsOf('stop_system_audio_capture').length;
    await engine.accountChanged({ saveUnsaved });
    expect(state()).toMatchObject({ capturing: false, isPopoverOpen: false, lastTranscription: '' });
    expect(messages()).toEqual([]);
    expect(state().conversation.id).not.toBe(heardIn);
    expect(page.api.callsOf('stop_system_audio_capture')).toHaveLength(stops + 1);
    // Past the save's debounce: nothing more is written later.
    await new Promise((r) => setTimeout(r, 700));
    const rows = await page.rows<{ content: string }>('SELECT content FROM messages WHERE conversation_id = ?', [heardIn]);
    expect(rows.map((r) => r.content)).toEqual(stored);
  });
});
