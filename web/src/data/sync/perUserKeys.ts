// Local-storage keys that hold one user's data. When another user's data replaces it on this
// device (a user switch, the end of a support session) every one of them goes, not only the
// synced ones: the selected persona's text would otherwise keep steering the next user's answers.
import { STORAGE_KEYS, SYNCED_KEYS } from '../settings/storageKeys';

export const PER_USER_KEYS: readonly string[] = [
  ...SYNCED_KEYS,
  STORAGE_KEYS.SYSTEM_PROMPT,
  STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID,
  STORAGE_KEYS.ONBOARDING_COMPLETE,
  STORAGE_KEYS.INTERVIEW_VOICE_OVERRIDES,
  STORAGE_KEYS.REFERENCE_LAST_DOC,
  STORAGE_KEYS.SELECTED_CONVERSATION_EVENT,
  // Conversations an older version kept in local storage, not yet imported.
  'chat_history',
];
