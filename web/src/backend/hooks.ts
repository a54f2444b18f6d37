// What the sign-in flow asks of the rest of the interface: the synchronisation engine, the hosted
// prompt texts and the onboarding state. Those modules register themselves here at start-up, so
// the client stays free of their imports; until one registers, its step does nothing.

export interface SessionHooks {
  // One complete synchronisation pass; runs before a sign-out ends the session.
  runSync(): Promise<void>;
  // A pass after the given delay, replacing a pending one.
  scheduleSync(delayMs: number): void;
  // Both start once per page when the sign-in state mounts.
  startSyncManager(): void;
  startSyncedKv(): void;
  // Fetches the hosted prompt texts (forced when true).
  warmPrompts(force: boolean): void;
  // Reads the signed-in user's onboarding state from the hosted profile.
  loadOnboarding(userId: string): void;
  // Deletes the local copy of the signed-in user's data; runs when a support session ends, so
  // the other user's data does not stay on this device.
  clearLocalUserData(): Promise<void>;
}

const none: SessionHooks = {
  runSync: async () => {},
  scheduleSync: () => {},
  startSyncManager: () => {},
  startSyncedKv: () => {},
  warmPrompts: () => {},
  loadOnboarding: () => {},
  clearLocalUserData: async () => {},
};

let hooks: SessionHooks = { ...none };

export function setSessionHooks(partial: Partial<SessionHooks>): void {
  hooks = { ...hooks, ...partial };
}

export function sessionHooks(): SessionHooks {
  return hooks;
}
