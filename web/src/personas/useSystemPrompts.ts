import { useEffect, useSyncExternalStore } from 'react';
import { useApp } from '../app';
import {
  clearError,
  createPrompt,
  deletePrompt,
  getPersonaState,
  handleSelectPrompt,
  refreshPrompts,
  setPromptSink,
  subscribePersonas,
  updatePrompt,
  type PersonaState,
} from './personaStore';

export interface SystemPrompts extends PersonaState {
  createPrompt: typeof createPrompt;
  updatePrompt: typeof updatePrompt;
  deletePrompt: typeof deletePrompt;
  refreshPrompts: typeof refreshPrompts;
  clearError: typeof clearError;
  handleSelectPrompt: typeof handleSelectPrompt;
}

// The window's personas and selection; a selected persona's text goes to the application's
// settings context, where the copilot reads it.
export function useSystemPrompts(): SystemPrompts {
  const { setSystemPrompt } = useApp();
  useEffect(() => setPromptSink(setSystemPrompt), [setSystemPrompt]);
  const state = useSyncExternalStore(subscribePersonas, getPersonaState);
  return { ...state, createPrompt, updatePrompt, deletePrompt, refreshPrompts, clearError, handleSelectPrompt };
}
