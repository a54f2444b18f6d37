import { describe, expect, it, vi } from 'vitest';
import { FakePageApi } from '../../bridge/testing/fakePageApi';
import { cancelScheduledSync } from '../sync/engine';
import { SqlTestDatabase } from '../testing/sqlTestDatabase';
import { DEFAULT_RESPONSE_SETTINGS, getResponseSettings, mergeResponseSettings, updateAutoScroll, updateResponseLength } from './responseSettings';

describe('response settings', () => {
  it.each([
    ['nothing stored', null, DEFAULT_RESPONSE_SETTINGS],
    ['only autoScroll', { autoScroll: false }, { responseLength: 'auto', language: 'english', autoScroll: false, showTranscript: true }],
    [
      'a full record',
      { responseLength: 'short', language: 'german', autoScroll: false, showTranscript: false },
      { responseLength: 'short', language: 'german', autoScroll: false, showTranscript: false },
    ],
    ['an unknown length', { responseLength: 'long' }, DEFAULT_RESPONSE_SETTINGS],
    ['wrong kinds', { autoScroll: 'no', showTranscript: 0, language: 7 }, DEFAULT_RESPONSE_SETTINGS],
    ['an empty language', { language: '  ' }, DEFAULT_RESPONSE_SETTINGS],
    ['an array', [1, 2], DEFAULT_RESPONSE_SETTINGS],
    ['extra keys', { responseLength: 'medium', extra: 1 }, { ...DEFAULT_RESPONSE_SETTINGS, responseLength: 'medium' }],
  ])('%s reads as expected', (_what, stored, expected) => {
    expect(mergeResponseSettings(stored)).toEqual(expected);
  });

  it('reads unreadable JSON as the defaults and says so', () => {
    localStorage.setItem('response_settings', '{not json');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(getResponseSettings()).toEqual(DEFAULT_RESPONSE_SETTINGS);
    expect(error).toHaveBeenCalledWith('Failed to get response settings:', expect.any(SyntaxError));
    error.mockRestore();
  });

  it('changes one field at a time, keeps the others, and mirrors the record', async () => {
    const sql = new SqlTestDatabase();
    new FakePageApi({ sql }).install();
    localStorage.setItem('response_settings', JSON.stringify({ language: 'french' }));
    expect(updateResponseLength('short')).toEqual({ ...DEFAULT_RESPONSE_SETTINGS, language: 'french', responseLength: 'short' });
    const after = updateAutoScroll(false);
    expect(after).toEqual({ ...DEFAULT_RESPONSE_SETTINGS, language: 'french', responseLength: 'short', autoScroll: false });
    expect(JSON.parse(localStorage.getItem('response_settings')!)).toEqual(after);
    const mirrored = () => sql.db.prepare('SELECT key, value, deleted_at, dirty FROM synced_kv').all();
    await vi.waitFor(() => expect(mirrored()).toEqual([{ key: 'response_settings', value: JSON.stringify(after), deleted_at: null, dirty: 1 }]));
    cancelScheduledSync();
    sql.dispose();
  });
});
