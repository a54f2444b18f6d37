// The personas of this window and which one is selected: one store per page, shared by the
// personas page, onboarding and the window's own follower of the selection. The list loads on
// first use, again after every successful synchronisation, and when another window changes the
// selection; each write goes through the data layer and reloads it.
import { errorText } from '../bridge';
import { DEFAULT_SYSTEM_PROMPT } from '../ai';
import {
  createSystemPrompt,
  deleteSystemPrompt,
  getAllSystemPrompts,
  getSystemPromptById,
  onSyncedKeys,
  safeLocalStorage,
  setSyncedItem,
  STORAGE_KEYS,
  subscribeSync,
  updateSystemPrompt,
  type Persona,
} from '../data';
import { clearStoredSelection, readSelectedPromptId, reconcileSelection, storeSelection } from './selection';

export interface PersonaState {
  // Live personas, newest first.
  prompts: Persona[];
  isLoading: boolean;
  error: string | null;
  selectedPromptId: number | null;
}

let state: PersonaState = { prompts: [], isLoading: true, error: null, selectedPromptId: null };
const listeners = new Set<() => void>();
let started = false;
let loads = 0;

// Where a selected persona's text goes: the application's settings context once a component
// has handed it over, local storage until then.
let promptSink: (text: string) => void = (text) => safeLocalStorage.setItem(STORAGE_KEYS.SYSTEM_PROMPT, text);

export function setPromptSink(sink: (text: string) => void): void {
  promptSink = sink;
}

function update(partial: Partial<PersonaState>): void {
  state = { ...state, ...partial };
  for (const listener of listeners) listener();
}

export function getPersonaState(): PersonaState {
  return state;
}

export function subscribePersonas(listener: () => void): () => void {
  start();
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function start(): void {
  if (started) return;
  started = true;
  state = { ...state, selectedPromptId: readSelectedPromptId() };
  void refreshPrompts();
  let lastSeen: number | null | undefined;
  subscribeSync((s) => {
    // The first call reports the status as it stands; the first load covers it.
    if (lastSeen === undefined) {
      lastSeen = s.lastSyncedAt;
      return;
    }
    if (s.status !== 'success' || s.lastSyncedAt === lastSeen) return;
    lastSeen = s.lastSyncedAt;
    void refreshPrompts();
  });
  // The selection followed across devices (pulled values) and across windows (storage events).
  onSyncedKeys([STORAGE_KEYS.SELECTED_PERSONA_SYNC_ID], () => void refreshPrompts());
  window.addEventListener('storage', (e) => {
    if (e.key === STORAGE_KEYS.SELECTED_SYSTEM_PROMPT_ID || e.key === null) void refreshPrompts();
  });
}

// Selecting a persona here: its text becomes the system prompt, and both are remembered.
function selectLocally(persona: Persona): void {
  promptSink(persona.prompt);
  storeSelection(persona);
  update({ selectedPromptId: persona.id });
}

export async function refreshPrompts(): Promise<void> {
  const load = ++loads;
  // Read before the list: another window stores a selection only after its persona is written,
  // so a persona selected by then is in the list read below.
  const selectedId = readSelectedPromptId();
  let list: Persona[];
  try {
    list = await getAllSystemPrompts();
  } catch (error) {
    console.error('Error fetching system prompts:', error);
    if (load === loads) update({ isLoading: false, error: errorText(error, '') || 'Failed to fetch system prompts' });
    return;
  }
  if (load !== loads) return;
  const decision = reconcileSelection(list, selectedId, safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_PROMPT));
  const stillSelected = readSelectedPromptId() === selectedId;
  if (decision.kind === 'apply' && stillSelected) {
    if (safeLocalStorage.getItem(STORAGE_KEYS.SYSTEM_PROMPT) !== decision.persona.prompt) promptSink(decision.persona.prompt);
  } else if (decision.kind === 'clear' && stillSelected) {
    clearStoredSelection();
    if (decision.restoreDefault) promptSink(DEFAULT_SYSTEM_PROMPT);
  }
  update({ prompts: list, isLoading: false, selectedPromptId: readSelectedPromptId() });
  followSyncedSelection(list);
}

// The persona selected last on any device, when this device has it and has another selected.
function followSyncedSelection(list: readonly Persona[]): void {
  const syncId = safeLocalStorage.getItem(STORAGE_KEYS.SELECTED_PERSONA_SYNC_ID);
  if (!syncId) return;
  const persona = list.find((p) => p.sync_id === syncId);
  if (persona && persona.id !== readSelectedPromptId()) selectLocally(persona);
}

export async function handleSelectPrompt(id: number): Promise<void> {
  let persona = state.prompts.find((p) => p.id === id) ?? null;
  if (!persona) {
    try {
      persona = await getSystemPromptById(id);
    } catch (error) {
      console.error('Error fetching system prompts:', error);
    }
  }
  if (!persona) return;
  selectLocally(persona);
  void setSyncedItem(STORAGE_KEYS.SELECTED_PERSONA_SYNC_ID, persona.sync_id);
}

// Onboarding makes its persona current on this device only; the synced choice stays as it is.
export function selectWithoutSyncing(persona: Persona): void {
  selectLocally(persona);
}

export async function createPrompt(name: string, prompt: string): Promise<Persona> {
  try {
    const persona = await createSystemPrompt({ name, prompt });
    await refreshPrompts();
    return persona;
  } catch (error) {
    console.error('Error creating system prompt:', error);
    update({ error: errorText(error, '') || 'Failed to create system prompt' });
    throw error;
  }
}

export async function updatePrompt(id: number, fields: { name?: string; prompt?: string }): Promise<Persona> {
  try {
    const persona = await updateSystemPrompt(id, fields);
    await refreshPrompts();
    return persona;
  } catch (error) {
    console.error('Error updating system prompt:', error);
    update({ error: errorText(error, '') || 'Failed to update system prompt' });
    throw error;
  }
}

export async function deletePrompt(id: number): Promise<void> {
  try {
    await deleteSystemPrompt(id);
    await refreshPrompts();
  } catch (error) {
    console.error('Error deleting system prompt:', error);
    update({ error: errorText(error, '') || 'Failed to delete system prompt' });
    throw error;
  }
}

export function clearError(): void {
  update({ error: null });
}
