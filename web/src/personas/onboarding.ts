// Whether first-run onboarding is done: "1" under its key on this device, and a window event after
// each change. The hosted profile remembers it for the user, so a second device skips the flow;
// the local flag stays what the dashboard goes by.
import { getBackendClient, setSessionHooks } from '../backend';
import { createSystemPrompt, getAllSystemPrompts, safeLocalStorage, STORAGE_KEYS, type Persona } from '../data';
import { refreshPrompts, selectWithoutSyncing } from './personaStore';
import { DEFAULT_USER_PROFILE, getUserProfile, setUserProfile } from './profile';
import { templateOrDefault } from './templates';

export const ONBOARDING_CHANGED_EVENT = 'tavelin-onboarding-changed';

export function isOnboardingComplete(): boolean {
  return safeLocalStorage.getItem(STORAGE_KEYS.ONBOARDING_COMPLETE) === '1';
}

export function setOnboardingComplete(complete = true): void {
  if (complete) safeLocalStorage.setItem(STORAGE_KEYS.ONBOARDING_COMPLETE, '1');
  else safeLocalStorage.removeItem(STORAGE_KEYS.ONBOARDING_COMPLETE);
  window.dispatchEvent(new Event(ONBOARDING_CHANGED_EVENT));
}

// Tells the hosted profile; failures are silent (the local flag already holds).
export async function persistOnboarding(complete: boolean): Promise<void> {
  try {
    const client = await getBackendClient();
    const { error } = await client.rpc('set_my_onboarding', { p_complete: complete });
    if (error) console.debug('set_my_onboarding failed:', error.message);
  } catch (error) {
    console.debug('set_my_onboarding failed:', error);
  }
}

// Takes the signed-in user's state from the hosted profile: complete when it has a completion
// time, not complete when it has none. A missing row or any failure changes nothing. An answer
// that is out of date does not undo a completion made while the read was out (the user finished
// onboarding meanwhile, here or in another window): that newer completion stands.
export async function syncOnboardingFromDb(userId?: string): Promise<void> {
  const before = isOnboardingComplete();
  try {
    const client = await getBackendClient();
    let id = userId;
    if (!id) {
      const { data } = await client.auth.getSession();
      id = data.session?.user.id;
    }
    if (!id) return;
    const { data, error } = await client.from('profiles').select('onboarding_completed_at').eq('id', id).maybeSingle();
    if (error || !data) return;
    const now = isOnboardingComplete();
    if (now && !before) return;
    const complete = (data as { onboarding_completed_at?: unknown }).onboarding_completed_at != null;
    if (complete !== now) setOnboardingComplete(complete);
  } catch (error) {
    console.debug('Reading the hosted onboarding state failed:', error);
  }
}

// The sign-in flow asks for the hosted state whenever it sees a new user. The read waits for the
// authentication callback to return: the client's calls made inside it would wait on it.
export function connectOnboardingToSession(): void {
  setSessionHooks({
    loadOnboarding: (userId) => {
      setTimeout(() => void syncOnboardingFromDb(userId), 0);
    },
  });
}

function sameName(a: string, b: string): boolean {
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}

// The end of onboarding: a profile text, a persona made current, and the flag set. Whatever
// goes wrong on the way, onboarding still ends: the user is never stuck in front of the
// dashboard.
export async function finishOnboarding(templateId: string | null): Promise<void> {
  try {
    if (!getUserProfile().trim()) await setUserProfile(DEFAULT_USER_PROFILE);
    const template = templateOrDefault(templateId);
    const existing = (await getAllSystemPrompts()).find((p) => sameName(p.name, template.title));
    const persona: Persona = existing ?? (await createSystemPrompt({ name: template.title, prompt: template.prompt }));
    selectWithoutSyncing(persona);
    void refreshPrompts();
  } catch (error) {
    console.error('Onboarding finish failed:', error);
  }
  setOnboardingComplete(true);
  await persistOnboarding(true);
}
