// @vitest-environment node
// Speech that could not be transcribed, as the transcript lists it: a run of failures is one
// entry, anything heard or failing otherwise starts the next.
import { describe, expect, it } from 'vitest';
import { untranscribedText, withUntranscribed, type UntranscribedSpeech } from './untranscribed';

const entry = (at: number, extra: Partial<UntranscribedSpeech> = {}): UntranscribedSpeech => ({ at, source: 'system', reason: 'down', count: 1, ...extra });

describe('withUntranscribed', () => {
  it.each<[string, UntranscribedSpeech[], { at: number; source: 'system' | 'mic'; reason: string }, number, UntranscribedSpeech[]]>([
    ['the first failure', [], { at: 5, source: 'system', reason: 'down' }, 0, [entry(5)]],
    ['the same failure again, nothing heard since', [entry(5)], { at: 9, source: 'system', reason: 'down' }, 3, [entry(5, { count: 2 })]],
    ['the same failure after a line was heard', [entry(5)], { at: 9, source: 'system', reason: 'down' }, 7, [entry(5), entry(9)]],
    ['another reason', [entry(5)], { at: 9, source: 'system', reason: 'timed out' }, 0, [entry(5), entry(9, { reason: 'timed out' })]],
    ['the other source', [entry(5)], { at: 9, source: 'mic', reason: 'down' }, 0, [entry(5), entry(9, { source: 'mic' })]],
    [
      'a reason on several lines',
      [],
      { at: 1, source: 'mic', reason: '  Backend stt error 503:\n  no provider ' },
      0,
      [entry(1, { source: 'mic', reason: 'Backend stt error 503: no provider' })],
    ],
    ['a failure without a reason', [], { at: 1, source: 'system', reason: ' ' }, 0, [entry(1, { reason: 'the transcription failed' })]],
  ])('%s', (_name, list, failure, lastHeardAt, expected) => {
    expect(withUntranscribed(list, failure, lastHeardAt)).toEqual(expected);
  });

  it('keeps the newest 20 entries and cuts a long reason', () => {
    let list: UntranscribedSpeech[] = [];
    for (let i = 0; i < 25; i++) list = withUntranscribed(list, { at: i, source: 'system', reason: `reason ${i}` }, 0);
    expect(list.map((e) => e.at)).toEqual(Array.from({ length: 20 }, (_, i) => i + 5));
    const [long] = withUntranscribed([], { at: 1, source: 'system', reason: 'x'.repeat(300) }, 0);
    expect(long!.reason).toBe(`${'x'.repeat(199)}…`);
  });
});

describe('untranscribedText', () => {
  it.each([
    [entry(1, { reason: 'Backend stt error 503: no provider' }), 'Speech could not be transcribed: Backend stt error 503: no provider'],
    [entry(1, { count: 3 }), 'Speech could not be transcribed (3 times): down'],
    [entry(1, { source: 'mic' }), 'Your speech could not be transcribed: down'],
  ])('%j reads %j', (speech, text) => {
    expect(untranscribedText(speech)).toBe(text);
  });
});
