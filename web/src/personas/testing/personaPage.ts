// A page of the program for persona tests: the data layer's test page (its own modules, device
// storage and database) with this feature's modules loaded on top of the same fresh modules.
import { forgetClientInstances } from '../../backend/testing/fakeBackend';
import { openPage, type OpenPageOptions, type TestPage } from '../../data/testing/page';

import type * as Store from '../personaStore';
import type * as Onboarding from '../onboarding';
import type * as Profile from '../profile';

export interface PersonaPage extends TestPage {
  store: typeof Store;
  onboarding: typeof Onboarding;
  profile: typeof Profile;
}

export async function openPersonaPage(options: OpenPageOptions): Promise<PersonaPage> {
  forgetClientInstances();
  const page = await openPage(options);
  const store = await import('../personaStore');
  const onboarding = await import('../onboarding');
  const profile = await import('../profile');
  return Object.assign(page, { store, onboarding, profile });
}

// Resolves once `check` holds, checking after every turn of the event loop.
export async function eventually<T>(what: string, check: () => T | Promise<T>, timeoutMs = 5000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}
