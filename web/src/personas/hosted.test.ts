// @vitest-environment jsdom
// Personas and onboarding against the local server in test mode and the real schema: the
// selection followed from a second device, and the end of onboarding with its hosted flag.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setUpLocalServer } from '../data/testing/localServer';
import { newDevice, putStorageOf, type Device } from '../data/testing/page';
import { setUpScratch } from '../data/testing/scratch';
import { signIn } from '../data/testing/syncHelpers';
import { eventually, openPersonaPage, type PersonaPage } from './testing/personaPage';

const server = setUpLocalServer();
let email: string;
let n = 0;
const pages: PersonaPage[] = [];
const scratch = setUpScratch('tavelin-personas-', pages, ['warn', 'error', 'debug']);

beforeEach(() => {
  email = `user${++n}@example.com`;
});

async function signedInPage(device: Device): Promise<PersonaPage> {
  const page = await openPersonaPage({ device, backend: server.config });
  pages.push(page);
  await signIn(page, server, email);
  return page;
}

const offline: typeof fetch = () => Promise.reject(new TypeError('Load failed'));

function device(name: string): Device {
  return newDevice(name, scratch.file(`${name}.db`));
}

async function hostedCompletion(page: PersonaPage): Promise<unknown> {
  return page.run(async () => {
    const client = await (await import('../backend')).getBackendClient();
    const { data } = await client.from('profiles').select('onboarding_completed_at').maybeSingle();
    return (data as { onboarding_completed_at?: unknown } | null)?.onboarding_completed_at ?? null;
  });
}

describe('the selection across devices', () => {
  it('selects on the second device the persona chosen on the first, by its sync id', async () => {
    const laptop = device('laptop');
    const desk = device('desk');
    const a = await signedInPage(laptop);
    const chosen = await a.run(async () => {
      await a.store.createPrompt('Coach', 'Coach me.');
      const notes = await a.store.createPrompt('Notes', 'Take notes.');
      await a.store.handleSelectPrompt(notes.id);
      await eventually('the choice mirrored', async () => (await a.rows("SELECT 1 FROM synced_kv WHERE key = 'selected_persona_sync_id'")).length === 1);
      await a.data.runSync();
      return notes;
    });

    const b = await signedInPage(desk);
    await b.run(async () => {
      // A local persona made first, so the two devices' integer ids differ.
      await b.data.createSystemPrompt({ name: 'Local only', prompt: 'Here only.' });
      b.store.subscribePersonas(() => {});
      b.data.startSyncedKv();
      await b.data.runSync();
    });
    putStorageOf(desk);
    await eventually('the chosen persona selected', () => b.store.getPersonaState().selectedPromptId !== null);
    const state = b.store.getPersonaState();
    const selected = state.prompts.find((p) => p.id === state.selectedPromptId);
    expect(selected).toMatchObject({ name: 'Notes', sync_id: chosen.sync_id });
    expect(selected!.id).not.toBe(chosen.id);
    expect(window.localStorage.getItem('system_prompt')).toBe('Take notes.');
    expect(window.localStorage.getItem('selected_system_prompt_id')).toBe(String(selected!.id));
  });
});

describe('finishing onboarding', () => {
  it('with the defaults: the default profile, one "Meeting Assistant" made current, the flag here and on the server', async () => {
    const page = await signedInPage(device('new'));
    await page.run(async () => {
      // A persona of that name already there (another case, other spaces) is the one used.
      await page.data.createSystemPrompt({ name: '  meeting ASSISTANT ', prompt: 'My own notes persona.' });
      await page.onboarding.finishOnboarding(null);
      await page.onboarding.finishOnboarding(null);
    });
    putStorageOf(page.device);
    const personas = await page.rows<{ id: number; name: string; prompt: string }>('SELECT id, name, prompt FROM system_prompts WHERE deleted_at IS NULL');
    expect(personas).toHaveLength(1);
    expect(window.localStorage.getItem('user_profile')).toBe(page.profile.DEFAULT_USER_PROFILE);
    expect(window.localStorage.getItem('system_prompt')).toBe('My own notes persona.');
    expect(window.localStorage.getItem('selected_system_prompt_id')).toBe(String(personas[0]!.id));
    // The synced choice is not written by onboarding.
    expect(window.localStorage.getItem('selected_persona_sync_id')).toBeNull();
    expect(window.localStorage.getItem('onboarding_complete_v1')).toBe('1');
    const calls = await server.control<{ requests: Array<{ body?: string }> }>('GET', '/requests?path=/rest/v1/rpc/set_my_onboarding');
    expect(calls.requests.map((r) => JSON.parse(r.body ?? '{}'))).toEqual([{ p_complete: true }, { p_complete: true }]);
    expect(await hostedCompletion(page)).toEqual(expect.any(String));
  });

  it('with a chosen template and a profile of the user: creates that persona and keeps the profile', async () => {
    const page = await signedInPage(device('chosen'));
    await page.run(async () => {
      await page.profile.setUserProfile("I'm Ana.");
      await page.onboarding.finishOnboarding('negotiation');
    });
    putStorageOf(page.device);
    const personas = await page.rows<{ name: string }>('SELECT name FROM system_prompts WHERE deleted_at IS NULL');
    expect(personas.map((p) => p.name)).toEqual(['Negotiation Strategist']);
    expect(window.localStorage.getItem('user_profile')).toBe("I'm Ana.");
    expect(window.localStorage.getItem('system_prompt')).toMatch(/^You are my negotiation strategist in real time\./);
  });

  it('still completes when the server cannot be reached', async () => {
    const page = await openPersonaPage({ device: device('offline'), backend: server.config, fetch: offline });
    pages.push(page);
    await page.run(() => page.onboarding.finishOnboarding(null));
    putStorageOf(page.device);
    expect(window.localStorage.getItem('onboarding_complete_v1')).toBe('1');
    expect(await page.rows('SELECT 1 FROM system_prompts')).toHaveLength(1);
  });
});

describe('the hosted onboarding state', () => {
  it('lets a fresh device skip onboarding for a user who finished it elsewhere', async () => {
    const first = await signedInPage(device('first'));
    await first.run(() => first.onboarding.finishOnboarding(null));

    const fresh = await signedInPage(device('fresh'));
    putStorageOf(fresh.device);
    expect(fresh.onboarding.isOnboardingComplete()).toBe(false);
    const changed = vi.fn();
    window.addEventListener('tavelin-onboarding-changed', changed);
    await fresh.run(() => fresh.onboarding.syncOnboardingFromDb());
    window.removeEventListener('tavelin-onboarding-changed', changed);
    expect(fresh.onboarding.isOnboardingComplete()).toBe(true);
    expect(changed).toHaveBeenCalledTimes(1);
  });

  it('asks a user whose hosted profile is not complete, even where another user finished it', async () => {
    const page = await signedInPage(device('shared'));
    putStorageOf(page.device);
    window.localStorage.setItem('onboarding_complete_v1', '1');
    await page.run(() => page.onboarding.syncOnboardingFromDb());
    expect(page.onboarding.isOnboardingComplete()).toBe(false);
  });

  it('keeps a completion made while the read was out', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    let held = false;
    const slowProfiles: typeof fetch = async (input, init) => {
      if (String(input instanceof Request ? input.url : input).includes('/rest/v1/profiles')) {
        held = true;
        await gate;
      }
      return fetch(input, init);
    };
    const page = await openPersonaPage({ device: device('racing'), backend: server.config, fetch: slowProfiles });
    pages.push(page);
    await signIn(page, server, email);
    putStorageOf(page.device);
    const read = page.onboarding.syncOnboardingFromDb();
    await eventually('the read held', () => held);
    // The user finishes onboarding here before the (not yet complete) hosted answer arrives.
    page.onboarding.setOnboardingComplete(true);
    release();
    await read;
    expect(page.onboarding.isOnboardingComplete()).toBe(true);
  });

  it('changes nothing when the profile cannot be read', async () => {
    const page = await openPersonaPage({ device: device('unreachable'), backend: server.config, fetch: offline });
    pages.push(page);
    putStorageOf(page.device);
    window.localStorage.setItem('onboarding_complete_v1', '1');
    await page.run(() => page.onboarding.syncOnboardingFromDb('some-user'));
    expect(page.onboarding.isOnboardingComplete()).toBe(true);
  });
});
