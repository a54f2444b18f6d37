// Hands the engine to the sign-in flow, which starts it, asks for passes when the user changes,
// runs a last pass before signing out, and wipes the other user's data when a support session ends.
import { setSessionHooks } from '../../backend';
import { clearLocalUserData, runSync, scheduleSync, startSyncManager } from './engine';
import { startSyncedKv } from './syncedKv';

export function connectSyncToSession(): void {
  setSessionHooks({
    runSync,
    scheduleSync,
    startSyncManager: () => {
      startSyncManager();
    },
    startSyncedKv,
    clearLocalUserData,
  });
}
