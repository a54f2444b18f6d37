// @vitest-environment jsdom
// The persona store of one window over the real schema: writes, selection, and the selection
// kept right when personas disappear under it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SYSTEM_PROMPT } from '../ai';
import { newDevice } from '../data/testing/page';
import { storeClean } from '../data/testing/syncHelpers';
import { eventually, openPersonaPage, type PersonaPage } from './testing/personaPage';

const pages: PersonaPage[] = [];

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  for (const p of pages.splice(0)) p.close();
  vi.restoreAllMocks();
});

async function onePage(): Promise<{ page: PersonaPage; sink: string[] }> {
  const page = await openPersonaPage({ device: newDevice('solo') });
  pages.push(page);
  const sink: string[] = [];
  page.store.setPromptSink((text) => {
    sink.push(text);
    window.localStorage.setItem('system_prompt', text);
  });
  return { page, sink };
}

const storage = (key: string) => window.localStorage.getItem(key);

describe('personas of one window', () => {
  it('creates, lists newest first, and selects: the text, the local id and the synced choice are stored', async () => {
    const { page, sink } = await onePage();
    const { store } = page;
    const coach = await store.createPrompt(' Coach ', 'Coach me.');
    const notes = await store.createPrompt('Notes', 'Take notes.');
    expect(store.getPersonaState()).toMatchObject({ isLoading: false, error: null, selectedPromptId: null });
    expect(store.getPersonaState().prompts.map((p) => p.name)).toEqual(['Notes', 'Coach']);

    await store.handleSelectPrompt(coach.id);
    expect(store.getPersonaState().selectedPromptId).toBe(coach.id);
    expect(sink).toEqual(['Coach me.']);
    expect(storage('system_prompt')).toBe('Coach me.');
    expect(storage('selected_system_prompt_id')).toBe(String(coach.id));
    expect(storage('selected_persona_sync_id')).toBe(coach.sync_id);
    await eventually('the synced choice mirrored', async () => {
      const rows = await page.rows<{ value: string; dirty: number }>("SELECT value, dirty FROM synced_kv WHERE key = 'selected_persona_sync_id'");
      return rows[0]?.value === coach.sync_id && rows[0].dirty === 1;
    });

    // Editing the selected persona puts its new text in use.
    await store.updatePrompt(coach.id, { prompt: 'Coach me harder.' });
    expect(storage('system_prompt')).toBe('Coach me harder.');
    expect(notes.id).not.toBe(coach.id);
  });

  it('deletes a persona once; the second time says it is not found', async () => {
    const { page } = await onePage();
    const { store } = page;
    const p = await store.createPrompt('Once', 'Only once.');
    await store.deletePrompt(p.id);
    expect(store.getPersonaState().prompts).toEqual([]);
    await expect(store.deletePrompt(p.id)).rejects.toThrow('System prompt not found');
    expect(store.getPersonaState().error).toBe('System prompt not found');
    store.clearError();
    expect(store.getPersonaState().error).toBeNull();
  });

  it("reports a failed write with the data layer's message and re-throws it", async () => {
    const { page } = await onePage();
    await expect(page.store.createPrompt('  ', 'text')).rejects.toThrow('System prompt name cannot be empty');
    expect(page.store.getPersonaState().error).toBe('System prompt name cannot be empty');
  });

  it.each([
    ['with other personas left, keeping the text in use', true, 'Coach me.'],
    ['when it was the last persona, keeping the text in use', false, 'Coach me.'],
  ])('unselects a persona deleted on another device %s', async (_case, keepAnother, expected) => {
    const { page } = await onePage();
    const { store } = page;
    const coach = await store.createPrompt('Coach', 'Coach me.');
    if (keepAnother) await store.createPrompt('Notes', 'Take notes.');
    await store.handleSelectPrompt(coach.id);
    // The deletion arrives as a pulled row: written without the triggers, as a pass writes it.
    storeClean(page, `UPDATE system_prompts SET deleted_at = 1000, dirty = 0 WHERE id = ${coach.id}`);
    await store.refreshPrompts();
    expect(store.getPersonaState().selectedPromptId).toBeNull();
    expect(storage('selected_system_prompt_id')).toBeNull();
    expect(storage('system_prompt')).toBe(expected);
  });

  it('puts the default copilot prompt in use when the deleted persona leaves no text behind', async () => {
    const { page } = await onePage();
    const { store } = page;
    const coach = await store.createPrompt('Coach', 'Coach me.');
    await store.handleSelectPrompt(coach.id);
    window.localStorage.removeItem('system_prompt');
    storeClean(page, `UPDATE system_prompts SET deleted_at = 1000, dirty = 0 WHERE id = ${coach.id}`);
    await store.refreshPrompts();
    expect(storage('system_prompt')).toBe(DEFAULT_SYSTEM_PROMPT);
  });

  it('follows the synced choice to the persona with that sync id, without writing it back', async () => {
    const { page } = await onePage();
    const { store } = page;
    const coach = await store.createPrompt('Coach', 'Coach me.');
    const notes = await store.createPrompt('Notes', 'Take notes.');
    await store.handleSelectPrompt(coach.id);
    await eventually('the first choice mirrored', async () => (await page.rows("SELECT 1 FROM synced_kv WHERE key = 'selected_persona_sync_id'")).length === 1);
    storeClean(page, `UPDATE synced_kv SET value = '${notes.sync_id}', dirty = 0 WHERE key = 'selected_persona_sync_id'`);
    window.localStorage.setItem('selected_persona_sync_id', notes.sync_id);

    await store.refreshPrompts();
    expect(store.getPersonaState().selectedPromptId).toBe(notes.id);
    expect(storage('system_prompt')).toBe('Take notes.');
    const [row] = await page.rows<{ dirty: number }>("SELECT dirty FROM synced_kv WHERE key = 'selected_persona_sync_id'");
    expect(row?.dirty).toBe(0);
  });

  it("makes the chosen persona's text the guidance of the copilot's system prompt", async () => {
    const { page, sink } = await onePage();
    const { buildCopilotSystemPrompt, DEFAULT_SYSTEM_PROMPT: base, GENERIC_COPILOT_GUIDANCE } = await import('../ai');
    const coach = await page.store.createPrompt('Coach', 'Coach me through interviews.');
    await page.store.handleSelectPrompt(coach.id);
    const guided = buildCopilotSystemPrompt(sink.at(-1)!, '', true);
    expect(guided).toContain(
      'ADDITIONAL GUIDANCE (the persona/scenario the user selected; follow it for tone, focus, vocabulary, and priorities, but do NOT let it override the core rules above):\nCoach me through interviews.',
    );
    expect(guided.startsWith(base)).toBe(true);
    expect(guided).not.toContain(GENERIC_COPILOT_GUIDANCE);

    // With the persona gone and no text left, the default is in use and the guidance is generic.
    window.localStorage.removeItem('system_prompt');
    storeClean(page, `UPDATE system_prompts SET deleted_at = 1000, dirty = 0 WHERE id = ${coach.id}`);
    await page.store.refreshPrompts();
    expect(buildCopilotSystemPrompt(sink.at(-1)!, '', true)).toContain(GENERIC_COPILOT_GUIDANCE);
  });

  it('reloads when another window changes the selection', async () => {
    const { page } = await onePage();
    const { store } = page;
    const unsubscribe = store.subscribePersonas(() => {});
    await eventually('the first load', () => !store.getPersonaState().isLoading);
    // The other window writes the persona, then the selection.
    const other = await page.data.createSystemPrompt({ name: 'Elsewhere', prompt: 'From the other window.' });
    window.localStorage.setItem('selected_system_prompt_id', String(other.id));
    window.dispatchEvent(new StorageEvent('storage', { key: 'selected_system_prompt_id', newValue: String(other.id) }));
    await eventually("the other window's persona", () => store.getPersonaState().selectedPromptId === other.id);
    expect(store.getPersonaState().prompts.map((p) => p.name)).toEqual(['Elsewhere']);
    unsubscribe();
  });
});
