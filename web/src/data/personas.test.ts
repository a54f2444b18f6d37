// @vitest-environment jsdom
// Personas and the one-time import of legacy conversations, against the real schema.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newDevice, openPage, type TestPage } from './testing/page';

const pages: TestPage[] = [];

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  for (const p of pages.splice(0)) p.close();
  vi.restoreAllMocks();
});

async function onePage(): Promise<TestPage> {
  const page = await openPage({ device: newDevice('solo') });
  pages.push(page);
  return page;
}

describe('personas', () => {
  it('creates, lists, edits and deletes', async () => {
    const page = await onePage();
    const { createSystemPrompt, getAllSystemPrompts, updateSystemPrompt, deleteSystemPrompt, getSystemPromptById } = page.data;
    const coach = await createSystemPrompt({ name: '  Coach ', prompt: ' Be brief. ' });
    expect(coach).toMatchObject({ name: 'Coach', prompt: 'Be brief.', deleted_at: null, dirty: 1 });
    expect(coach.sync_id).toMatch(/^[0-9a-f]{32}$/);
    const second = await createSystemPrompt({ name: 'Negotiator', prompt: 'Hold firm.' });
    expect((await getAllSystemPrompts()).map((p) => p.name)).toEqual(['Negotiator', 'Coach']);

    const edited = await updateSystemPrompt(coach.id, { prompt: ' Be very brief. ' });
    expect(edited).toMatchObject({ name: 'Coach', prompt: 'Be very brief.' });
    expect(edited.sync_updated_at).toBeGreaterThanOrEqual(coach.sync_updated_at);

    await deleteSystemPrompt(second.id);
    expect(await getSystemPromptById(second.id)).toBeNull();
    expect((await getAllSystemPrompts()).map((p) => p.id)).toEqual([coach.id]);
    const [tomb] = await page.rows<{ deleted_at: number | null }>('SELECT deleted_at FROM system_prompts WHERE id = ?', [second.id]);
    expect(tomb?.deleted_at).toEqual(expect.any(Number));
  });

  it.each([
    ['an empty name', () => ({ name: '  ', prompt: 'x' }), 'System prompt name cannot be empty'],
    ['an empty text', () => ({ name: 'x', prompt: '\n' }), 'System prompt text cannot be empty'],
  ])('refuses to create one with %s', async (_name, input, error) => {
    const page = await onePage();
    await expect(page.data.createSystemPrompt(input())).rejects.toThrow(error);
  });

  it('reports edits and deletes that find nothing to change', async () => {
    const page = await onePage();
    const p = await page.data.createSystemPrompt({ name: 'A', prompt: 'B' });
    await expect(page.data.updateSystemPrompt(p.id, {})).rejects.toThrow('No fields to update');
    await page.data.deleteSystemPrompt(p.id);
    await expect(page.data.deleteSystemPrompt(p.id)).rejects.toThrow('System prompt not found');
    await expect(page.data.updateSystemPrompt(p.id, { name: 'C' })).rejects.toThrow('System prompt not found after update');
    const [row] = await page.rows<{ name: string }>('SELECT name FROM system_prompts WHERE id = ?', [p.id]);
    expect(row?.name).toBe('A');
  });
});

describe('legacy import', () => {
  const FLAG = 'chat_history_migrated_to_sqlite';

  it.each([
    ['no value', null, { success: true, migratedCount: 0 }],
    ['an object', '{}', { success: true, migratedCount: 0 }],
    ['an empty list', '[]', { success: true, migratedCount: 0 }],
    ['unreadable text', '[{', { success: false, migratedCount: 0, error: 'Failed to parse localStorage data' }],
  ])('with %s stored it sets the flag and reports %j', async (_name, stored, result) => {
    const page = await onePage();
    if (stored !== null) page.device.storage.setItem('chat_history', stored);
    expect(await page.run((d) => d.migrateLocalStorageToSQLite())).toEqual(result);
    expect(page.device.storage.getItem(FLAG)).toBe('true');
  });

  it('imports valid conversations, skips stored ones and counts the failures', async () => {
    const page = await onePage();
    await page.data.saveConversation({ id: 'kept', title: 'Already here', messages: [], createdAt: 1, updatedAt: 1 });
    await page.data.saveConversation({
      id: 'deleted',
      title: 'Deleted here',
      messages: [{ id: 'msg_5_user', role: 'user', content: 'theirs', timestamp: 5 }],
      createdAt: 1,
      updatedAt: 1,
    });
    await page.data.deleteConversation('deleted');
    const legacy = [
      {
        id: 'old1',
        title: 'Interview',
        createdAt: 100,
        updatedAt: 200,
        messages: [
          { id: 'm1', role: 'user', content: 'hello', timestamp: 150, speaker: 'Them' },
          { id: 'm2', role: 'assistant', content: 7 },
          { id: 'msg_5_user', role: 'user', content: 'same id as a stored line' },
          { role: 'user', content: 'no id' },
        ],
      },
      { id: 'kept', title: 'Duplicate', messages: [] },
      { id: 'deleted', title: 'Resurrection', messages: [] },
      { title: 'no id' },
    ];
    page.device.storage.setItem('chat_history', JSON.stringify(legacy));

    const result = await page.run((d) => d.migrateLocalStorageToSQLite());
    expect(result).toEqual({ success: true, migratedCount: 1, error: '1 conversations failed to migrate' });
    expect(page.device.storage.getItem('chat_history')).toBeNull();
    expect(console.log).toHaveBeenCalledWith('Migrated 1/4 conversations (1 failed)');

    const old = (await page.data.getConversationById('old1'))!;
    expect(old).toMatchObject({ title: 'Interview', createdAt: 100 });
    expect(old.messages.map((m) => [m.content, m.speaker])).toEqual([
      ['hello', 'Them'],
      ['same id as a stored line', undefined],
    ]);
    const [theirs] = await page.rows<{ conversation_id: string; content: string }>("SELECT conversation_id, content FROM messages WHERE id = 'msg_5_user'");
    expect(theirs).toEqual({ conversation_id: 'deleted', content: 'theirs' });
    expect((await page.data.getConversationById('kept'))?.title).toBe('Already here');
    expect(await page.data.getConversationById('deleted')).toBeNull();
  });
});
