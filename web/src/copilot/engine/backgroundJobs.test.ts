// The four background jobs on their table: when a change of the messages calls for them, the
// growth each needs before it runs again, and what their results change.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ScenarioKey } from '../../ai';
import { conversationOf, fakeHost, message } from '../testing/engineHost';
import { ManualTimers } from '../testing/manualTimers';
import { BackgroundJobs, normalizeIntelligence, type JobServices } from './backgroundJobs';
import { withHeardLine } from './messages';
import { emptyConversation } from './store';

const settle = () => new Promise((r) => setTimeout(r, 0));
const LINE = 'We need to agree on the renewal price before the end of the quarter, and on the seat count.'; // 93 characters

function setup({ persona = '', results = {} }: { persona?: string; results?: Partial<Record<keyof JobServices, unknown>> } = {}) {
  const host = fakeHost({ capturing: true });
  const timers = new ManualTimers();
  const asked: Array<[keyof JobServices, string]> = [];
  const page = {
    persona,
    results: {
      suggestions: [{ label: 'What price?', prompt: 'What price do they expect?' }],
      scenario: 'negotiation',
      title: 'Renewal Price Talk',
      signals: { topics: ['Renewal'] },
      ...results,
    },
  };
  const answer = (name: keyof JobServices) => async (transcript: string) => {
    asked.push([name, transcript]);
    const r = page.results[name];
    if (r instanceof Error) throw r;
    return r as never;
  };
  const services: JobServices = { suggestions: answer('suggestions'), scenario: answer('scenario'), title: answer('title'), signals: answer('signals') };
  const jobs = new BackgroundJobs({ ...host, persona: () => page.persona }, { services, timers });
  const hear = (text: string) => {
    host.changeConversation(withHeardLine(host.state().conversation, text, 'Them', host.now()));
    jobs.messagesChanged();
  };
  const askedFor = (name: keyof JobServices) => asked.filter((a) => a[0] === name).length;
  // Runs what the wait of the last change leads to.
  const wait = async () => {
    timers.advance(4000);
    await settle();
  };
  return { host, timers, jobs, page, hear, asked, askedFor, wait };
}

afterEach(() => vi.restoreAllMocks());

describe('when the background jobs run', () => {
  it('asks the three text jobs 3 s and the signals 4 s after the messages change while listening', async () => {
    const { timers, hear, asked, host } = setup();
    hear(LINE);
    hear(LINE.replace('renewal', 'contract'));
    timers.advance(2999);
    expect(asked).toEqual([]);
    timers.advance(1);
    await settle();
    expect(asked.map((a) => a[0])).toEqual(['suggestions', 'scenario', 'title']);
    timers.advance(1000);
    await settle();
    expect(asked.map((a) => a[0])).toEqual(['suggestions', 'scenario', 'title', 'signals']);
    // They read the heard lines, oldest first.
    expect(asked[0]![1]).toBe(`${LINE}\n${LINE.replace('renewal', 'contract')}`);
    expect(host.state()).toMatchObject({ liveInsights: [{ label: 'What price?' }], scenarioKey: 'negotiation', sttIntelligence: { topics: ['Renewal'] } });
    expect(host.state().conversation.title).toBe('Renewal Price Talk');
  });

  it('schedules nothing while not listening, nor for a change that keeps the number of messages', async () => {
    const { timers, jobs, host, hear, asked, wait } = setup();
    host.set({ capturing: false });
    hear(LINE);
    await wait();
    expect(asked).toEqual([]);
    host.set({ capturing: true });
    host.changeConversation({ ...host.state().conversation, title: 'Renamed' });
    jobs.messagesChanged();
    await wait();
    expect(asked).toEqual([]);
    expect(timers.count).toBe(0);
  });

  it.each([
    ['suggestions', 200],
    ['signals', 400],
  ] as const)('asks for %s again only after %i characters of new speech', async (service, growth) => {
    const { hear, askedFor, wait } = setup();
    hear(LINE.repeat(2));
    await wait();
    expect(askedFor(service)).toBe(1);
    hear('x'.repeat(growth - 1 - LINE.length));
    hear(LINE);
    await wait();
    expect(askedFor(service)).toBe(1);
    hear('one more');
    await wait();
    expect(askedFor(service)).toBe(2);
  });

  it('detects the scenario again only after 400 new characters once one is set', async () => {
    const { hear, askedFor, wait } = setup();
    hear(LINE);
    await wait();
    expect(askedFor('scenario')).toBe(1);
    // Past the suggestions' 200, short of the scenario's 400.
    hear('y'.repeat(300));
    await wait();
    expect(askedFor('suggestions')).toBe(2);
    expect(askedFor('scenario')).toBe(1);
    hear('z'.repeat(220));
    await wait();
    expect(askedFor('scenario')).toBe(2);
  });

  it.each([
    ['suggestions', 40],
    ['scenario', 60],
    ['title', 80],
    ['signals', 120],
  ] as const)('waits with the %s until the transcript holds %i characters', async (service, min) => {
    const { hear, askedFor, wait } = setup({ results: { suggestions: [] } });
    hear('w'.repeat(min - 1));
    await wait();
    expect(askedFor(service)).toBe(0);
    hear('w');
    await wait();
    // The second line comes after a line feed.
    expect(askedFor(service)).toBe(1);
  });
});

describe('what the background jobs change', () => {
  it('names the conversation once; a failed try leaves it to a later one', async () => {
    const { hear, askedFor, wait, page, host } = setup({ results: { title: null } });
    hear(LINE);
    await wait();
    expect(host.state().conversation.title).not.toBe('Renewal Price Talk');
    page.results.title = 'Renewal Price Talk';
    hear('z'.repeat(200));
    await wait();
    expect(host.state().conversation.title).toBe('Renewal Price Talk');
    hear('y'.repeat(300));
    await wait();
    expect(askedFor('suggestions')).toBe(3);
    expect(askedFor('title')).toBe(2);
  });

  it('never renames an opened conversation that has a title', async () => {
    const { jobs, host, hear, askedFor, wait } = setup();
    const opened = conversationOf([message('user', LINE, { speaker: 'Them' })], { title: 'Kept' });
    jobs.conversationReplaced(opened);
    host.set({ conversation: opened });
    hear(LINE.toUpperCase());
    await wait();
    expect(askedFor('title')).toBe(0);
    expect(host.state().conversation.title).toBe('Kept');
  });

  it('drops what a job finds for a conversation that is no longer open', async () => {
    const { jobs, host, hear, wait, page } = setup();
    let reply: (key: ScenarioKey) => void = () => {};
    page.results.scenario = new Promise<ScenarioKey>((r) => (reply = r));
    hear(LINE);
    await wait();
    const next = emptyConversation('sysaudio_conv_next');
    jobs.conversationReplaced(next);
    host.set({ conversation: next, scenarioKey: null });
    reply('meeting');
    await settle();
    expect(host.state().scenarioKey).toBeNull();
  });

  it('shows that suggestions load, and logs a failure', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { hear, host, timers, page } = setup({ results: { suggestions: new Error('busy') } });
    const seen: boolean[] = [];
    host.store.subscribe(() => seen.push(host.state().insightsLoading));
    hear(LINE);
    timers.advance(3000);
    await settle();
    expect(seen).toContain(true);
    expect(host.state().insightsLoading).toBe(false);
    expect(host.state().liveInsights).toEqual([]);
    expect(warn).toHaveBeenCalledWith('Live insights failed:', page.results.suggestions);
  });

  it('lets the scenario follow the persona until one is detected', async () => {
    const { jobs, host, hear, wait, page } = setup({ persona: 'You are my meeting assistant: note the action items.' });
    jobs.personaChanged();
    expect(host.state().scenarioKey).toBe('meeting');
    page.persona = '';
    jobs.personaChanged();
    expect(host.state().scenarioKey).toBeNull();
    hear(LINE);
    await wait();
    expect(host.state().scenarioKey).toBe('negotiation');
    page.persona = 'You are my meeting assistant.';
    jobs.personaChanged();
    expect(host.state().scenarioKey).toBe('negotiation');
    // Another conversation follows the persona again.
    jobs.conversationReplaced(emptyConversation('sysaudio_conv_next'));
    jobs.personaChanged();
    expect(host.state().scenarioKey).toBe('meeting');
  });
});

describe('live signals as the hosted function gives them', () => {
  it.each([
    [
      { topics: ['Pricing', ' ', 3], intents: [], sentiment: 'positive' },
      { topics: ['Pricing'], sentiment: 'positive' },
    ],
    [{ topics: 'Pricing', intents: ['buy'], sentiment: '  ' }, { intents: ['buy'] }],
    [{ entities: [] }, {}],
  ])('%j reads as %j', (reply, signals) => {
    expect(normalizeIntelligence(reply)).toEqual(signals);
  });
});
