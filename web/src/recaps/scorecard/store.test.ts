// The stored reviews: the 50 newest are kept, unreadable content reads as none, and a review that
// does not fit in local storage makes room by dropping the oldest ones.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mirrorSyncedSettings } from '../../data/testing/syncedSettings';
import { readAllScorecards, readScorecard, writeScorecard } from './store';
import type { MeetingScorecard } from './types';

const KEY = 'conversation_scorecards_v1';
const settings = mirrorSyncedSettings();

function review(headline: string): MeetingScorecard {
  return { kind: 'meeting', headline, summary: 'x'.repeat(200), keyPoints: [], decisions: [], actionItems: [], openQuestions: [], topics: [], moments: [] };
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

describe('stored reviews', () => {
  it('keeps the 50 newest: the 51st drops the one generated longest ago', async () => {
    for (let i = 1; i <= 51; i++) writeScorecard({ conversationId: `c${i}`, scorecard: review(`r${i}`), fingerprint: `${i}:1` }, () => 1_000 + i);
    const all = readAllScorecards();
    expect(Object.keys(all)).toHaveLength(50);
    expect(readScorecard('c1')).toBeNull();
    expect(readScorecard('c51')).toMatchObject({ conversationId: 'c51', generatedAt: 1_051, fingerprint: '51:1' });
    // Rewriting an old one makes it the newest.
    writeScorecard({ conversationId: 'c2', scorecard: review('again'), fingerprint: '2:2' }, () => 5_000);
    writeScorecard({ conversationId: 'c52', scorecard: review('r52'), fingerprint: '52:1' }, () => 5_001);
    expect(readScorecard('c2')?.scorecard.headline).toBe('again');
    expect(readScorecard('c3')).toBeNull();
    // The set reaches the user's other devices as it is stored here.
    await settings.settled();
    expect(await settings.mirrored(KEY)).toBe(localStorage.getItem(KEY));
  });

  it.each([
    ['not JSON', '{oops'],
    ['an array', '[1,2]'],
    ['a number', '7'],
  ])('reads %s as empty', (_name, value) => {
    localStorage.setItem(KEY, value);
    expect(readAllScorecards()).toEqual({});
    expect(readScorecard('c1')).toBeNull();
  });

  it('counts a record without a scorecard as none', () => {
    localStorage.setItem(KEY, JSON.stringify({ a: { conversationId: 'a', generatedAt: 1 }, b: { conversationId: 'b', scorecard: { kind: 'other' } }, c: 5 }));
    expect(readScorecard('a')).toBeNull();
    expect(readScorecard('b')).toBeNull();
    expect(readScorecard('c')).toBeNull();
    expect(readScorecard('toString')).toBeNull();
  });

  it('drops the oldest reviews until a new one fits in a full store, and leaves the store as it was when not even it fits', () => {
    for (let i = 1; i <= 5; i++) writeScorecard({ conversationId: `c${i}`, scorecard: review(`r${i}`), fingerprint: '1:1' }, () => i);
    const size = localStorage.getItem(KEY)!.length;
    // From now on the store takes no more than the five reviews already held.
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === KEY && value.length > size) throw new DOMException('full', 'QuotaExceededError');
      setItem.call(this, key, value);
    });
    const record = writeScorecard({ conversationId: 'c6', scorecard: review('r6'), fingerprint: '1:1' }, () => 6);
    expect(record.scorecard.headline).toBe('r6');
    expect(Object.keys(readAllScorecards()).sort()).toEqual(['c2', 'c3', 'c4', 'c5', 'c6']);

    const before = localStorage.getItem(KEY);
    writeScorecard({ conversationId: 'huge', scorecard: review('x'.repeat(size * 2)), fingerprint: '1:1' }, () => 7);
    expect(localStorage.getItem(KEY)).toBe(before);
  });
});
