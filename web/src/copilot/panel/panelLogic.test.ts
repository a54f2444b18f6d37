import { afterEach, describe, expect, it } from 'vitest';
import type { Message } from '../../data';
import { applyOverrides, resetPromptCatalogue } from '../../ai/prompts/catalogue';
import { QUICK_ACTION_PROMPTS, DEFAULT_QUICK_ACTIONS } from '../../ai/prompts/texts';
import {
  bubbleKey,
  dynamicSuggestions,
  NO_BUBBLE_KEYS,
  nextBubbleKeys,
  insightIcon,
  isEditableTarget,
  listenButtonFace,
  panelWidth,
  pinButton,
  readPanelLayout,
  threadEntries,
  threadMessages,
  triageHeader,
  chatSendText,
} from './panelLogic';

afterEach(() => resetPromptCatalogue());

describe('panel layout', () => {
  const closed = { isMaximized: false, chatOpen: false, chatWide: false, refOpen: false, refWide: false };

  it.each([
    [closed, 600],
    [{ ...closed, isMaximized: true }, 1000],
    [{ ...closed, chatOpen: true }, 980],
    [{ ...closed, chatOpen: true, chatWide: true }, 1280],
    [{ ...closed, chatWide: true }, 600],
    [{ ...closed, refOpen: true, refWide: true }, 1160],
    [{ isMaximized: true, chatOpen: true, chatWide: true, refOpen: true, refWide: false }, 2000],
  ])('%j is %i wide', (layout, width) => {
    expect(panelWidth(layout)).toBe(width);
  });

  it.each([
    ['nothing stored', null, closed],
    ['unreadable text', '{oops', closed],
    ['a list', '[1]', closed],
    ['flags of the wrong kind', '{"chatOpen":"yes","refOpen":1}', closed],
    [
      'a full record',
      '{"chatOpen":true,"isMaximized":true,"expandedWidth":900,"expandedHeight":640}',
      { ...closed, chatOpen: true, isMaximized: true, expandedWidth: 900, expandedHeight: 640 },
    ],
    ['sizes that are no sizes', '{"expandedWidth":-5,"expandedHeight":"600"}', closed],
  ])('reads %s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem('panel_layout', stored);
    expect(readPanelLayout()).toEqual(expected);
  });
});

describe('faces and headings', () => {
  const idle = { setupRequired: false, error: '', isProcessing: false, capturing: false };

  it.each([
    [{ ...idle, setupRequired: true, error: 'x', capturing: true }, 'Setup required - Click for instructions', 'alert'],
    [{ ...idle, error: 'Capture already running', isProcessing: true }, 'Error: Capture already running', 'alert'],
    [{ ...idle, isProcessing: true, capturing: true }, 'Transcribing audio...', 'spinner'],
    [{ ...idle, capturing: true }, 'Listening. Click to stop', 'stop'],
    [idle, 'Start listening', 'headphones'],
  ])('listen button for %j', (state, label, icon) => {
    expect(listenButtonFace(state)).toEqual({ label, icon });
  });

  it.each<[Parameters<typeof triageHeader>[0], string | undefined, string, string]>([
    ['note', '  Budget  ', 'Budget', 'notebook'],
    ['action', undefined, 'Action item', 'checklist'],
    ['ask', '  ', 'Questions to ask', 'question'],
    ['answer', undefined, 'Suggested reply', 'wand'],
    [undefined, undefined, '', 'sparkles'],
    [undefined, 'Pricing', 'Pricing', 'sparkles'],
  ])('heading of %s with topic %j', (mode, topic, headline, icon) => {
    expect(triageHeader(mode, topic)).toEqual({ headline, icon });
  });

  it.each([
    ['Visualize as diagram', 'diagram'],
    ['What should I say?', 'wand'],
    ['Follow-up questions', 'bubble'],
    ['Fact-check', 'magnifier'],
    ['Recap', 'eye'],
    ['My biggest strengths', 'star'],
    ['Next steps', 'checklist'],
    ['Ask for the next step', 'bubble'],
    ['Tell a joke', 'sparkles'],
  ])('icon of %j is %s', (label, icon) => {
    expect(insightIcon(label)).toBe(icon);
  });
});

describe('threads', () => {
  const m = (id: string, role: Message['role'], timestamp: number, origin?: Message['origin']): Message => ({ id, role, content: id, timestamp, origin });
  const messages = [m('a2', 'assistant', 2, 'transcript'), m('u1', 'user', 1), m('c4', 'assistant', 4, 'chat'), m('q3', 'user', 3, 'chat')];

  it.each<[string, 'transcript' | 'chat', boolean, string[]]>([
    ['the transcript, oldest first, absent origin heard', 'transcript', true, ['u1', 'a2']],
    ['only the answers with the transcript hidden', 'transcript', false, ['a2']],
    ['the chat lane', 'chat', false, ['q3', 'c4']],
  ])('shows %s', (_name, variant, showTranscript, ids) => {
    expect(threadMessages(messages, variant, showTranscript).map((x) => x.id)).toEqual(ids);
  });

  it('places speech that could not be transcribed among the lines by time', () => {
    const lost = (at: number) => ({ at, source: 'system' as const, reason: 'down', count: 1 });
    const shown = threadMessages(messages, 'transcript', true);
    const entries = threadEntries(shown, [lost(5), lost(0), lost(2)]);
    expect(entries.map((e) => (e.kind === 'message' ? e.message.id : `lost@${e.speech.at}`))).toEqual(['lost@0', 'u1', 'a2', 'lost@2', 'lost@5']);
    expect(threadEntries([], [lost(3)]).map((e) => e.kind)).toEqual(['untranscribed']);
  });

  // Each step is one render of the thread: whether an answer streams, and the stored messages.
  // The keys are those of the stored messages' bubbles, then the streaming bubble's, if any.
  const heard = m('h1', 'user', 1);
  const older = m('a1', 'assistant', 2);
  const answer = m('a2', 'assistant', 4);
  const line = m('h2', 'user', 3);
  const unseen = m('a0', 'assistant', 3);
  it.each<[string, Array<[boolean, Message[]]>, string[]]>([
    [
      'an answer stored as its stream ends keeps the streaming bubble',
      [
        [true, [heard]],
        [true, [heard]],
        [false, [heard, answer]],
      ],
      ['h1', 'live-1'],
    ],
    [
      'the stored answer keeps that key in later renders',
      [
        [true, [heard]],
        [false, [heard, answer]],
        [false, [heard, answer]],
      ],
      ['h1', 'live-1'],
    ],
    [
      'a heard line stored with the answer keeps its own',
      [
        [true, [heard]],
        [false, [heard, line, answer]],
      ],
      ['h1', 'h2', 'live-1'],
    ],
    [
      'a stream that ends with nothing stored lets its key go',
      [
        [true, [heard]],
        [false, [heard]],
        [true, [heard]],
      ],
      ['h1', 'live-2'],
    ],
    [
      'an answer stored while the stream still runs is not the one streamed',
      [
        [true, [heard]],
        [true, [heard, unseen]],
        [false, [heard, unseen]],
      ],
      ['h1', 'a0'],
    ],
    [
      'an answer stored before the stream is not the one streamed',
      [
        [false, [heard, older]],
        [true, [heard, older]],
        [false, [heard, older]],
      ],
      ['h1', 'a1'],
    ],
    [
      'each answer keeps the key of its own stream',
      [
        [true, [heard]],
        [false, [heard, older]],
        [true, [heard, older]],
        [false, [heard, older, answer]],
      ],
      ['h1', 'live-1', 'live-2'],
    ],
    [
      'a bubble that streams keeps its key while the thread changes',
      [
        [true, [heard]],
        [true, [heard, line]],
        [true, [heard, line]],
      ],
      ['h1', 'h2', 'live-1'],
    ],
  ])('%s', (_name, renders, shown) => {
    let keys = NO_BUBBLE_KEYS;
    for (const [streaming, stored] of renders) keys = nextBubbleKeys(keys, streaming, stored);
    const [streaming, stored] = renders.at(-1)!;
    expect([...stored.map((x) => bubbleKey(keys, x)), ...(streaming ? [keys.live] : [])]).toEqual(shown);
  });

  it('keeps the same keys for a render that changes nothing', () => {
    const streaming = nextBubbleKeys(NO_BUBBLE_KEYS, true, [heard]);
    expect(nextBubbleKeys(streaming, true, [heard])).toBe(streaming);
    const stored = nextBubbleKeys(streaming, false, [heard, answer]);
    expect(nextBubbleKeys(stored, false, [heard, answer])).toBe(stored);
  });
});

describe('chat suggestions', () => {
  const insight = (label: string) => ({ label, prompt: `${label} (expanded)` });

  it('tops two insights up with the first quick action, three in all', () => {
    expect(dynamicSuggestions([insight('Q1?'), insight('Q2?')], DEFAULT_QUICK_ACTIONS, [])).toEqual([
      insight('Q1?'),
      insight('Q2?'),
      { label: 'What should I say?', prompt: QUICK_ACTION_PROMPTS['What should I say?'] },
    ]);
  });

  it('takes the hosted prompt of a quick action, skips one already present, and the label of one of the user', () => {
    applyOverrides({ 'quick_action.recap': 'Hosted recap' });
    expect(dynamicSuggestions([insight(' what should i say? ')], ['What should I say?', 'Recap', 'Ping Bob'], [])).toEqual([
      insight(' what should i say? '),
      { label: 'Recap', prompt: 'Hosted recap' },
      { label: 'Ping Bob', prompt: 'Ping Bob' },
    ]);
  });

  it('leaves out pinned labels and keeps pins and suggestions at four', () => {
    const insights = ['A?', 'B?', 'C?', 'D?', 'E?'].map(insight);
    expect(dynamicSuggestions(insights, DEFAULT_QUICK_ACTIONS, []).map((s) => s.label)).toEqual(['A?', 'B?', 'C?', 'D?']);
    expect(dynamicSuggestions(insights, DEFAULT_QUICK_ACTIONS, [insight(' b? ')]).map((s) => s.label)).toEqual(['A?', 'C?', 'D?']);
    expect(dynamicSuggestions(insights, DEFAULT_QUICK_ACTIONS, [insight('X'), insight('Y')]).map((s) => s.label)).toEqual(['A?', 'B?']);
  });

  it.each([
    [true, 2, 'Unpin', false],
    [false, 2, 'Max 2 pinned', true],
    [false, 1, 'Pin suggestion', false],
  ])('pin button (pinned %s, %i pinned)', (pinned, count, title, disabled) => {
    expect(pinButton(pinned, count)).toEqual({ title, disabled });
  });

  it.each<[string, number, string | null]>([
    ['  hello  ', 0, 'hello'],
    ['   ', 2, "What's in this image?"],
    ['', 0, null],
  ])('sending %j with %i images asks %j', (text, images, expected) => {
    expect(chatSendText(text, images)).toBe(expected);
  });
});

describe('arrow keys', () => {
  it.each([
    ['<textarea></textarea>', 'textarea', true],
    ['<input type="text">', 'input', true],
    ['<div contenteditable="true"><span>x</span></div>', 'span', true],
    ['<div><button>b</button></div>', 'button', false],
  ])('%s counts as typing: %s', (html, selector, expected) => {
    document.body.innerHTML = html;
    expect(isEditableTarget(document.querySelector(selector))).toBe(expected);
  });
});
