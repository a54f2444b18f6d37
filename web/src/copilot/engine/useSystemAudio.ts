// The live copilot engine as the overlay bar and the panel use it: one engine per page, its
// state as React state, and its operations.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useApp } from '../../app';
import { useAuth } from '../../backend';
import { LiveCopilot, type EngineEnvironment, type SystemAudioState } from './LiveCopilot';

export interface SystemAudio extends SystemAudioState {
  startCapture(): Promise<void>;
  stopCapture(): Promise<void>;
  pauseCapture(): Promise<void>;
  resumeCapture(): Promise<void>;
  startNewConversation(): void;
  commitHeardLine(text: string, speaker: string): void;
  processWithAI: LiveCopilot['processWithAI'];
  answerNow(): void;
  handleQuickActionClick(text: string, images?: readonly string[], displayLabel?: string): Promise<void>;
  retryChat(): void;
  handleMicSegment(base64: string): Promise<void>;
  updateVadConfiguration: LiveCopilot['updateVadConfiguration'];
  setMicEnabled(on: boolean): void;
  addPendingImage(base64: string): void;
  removePendingImage(index: number): void;
  setIsPopoverOpen(open: boolean): void;
  setPanelDismissed(dismissed: boolean): void;
  resizeWindow(expanded: boolean): void;
  setError(error: string): void;
  setConversation: LiveCopilot['setConversation'];
  openConversation(id: string): Promise<void>;
}

// What the overlay bar hands the engine: the window's growing and shrinking, and the system-audio
// slot of the page's shortcut hub (the engine's callback toggles listening).
export interface CopilotContext {
  resizeWindow(expanded: boolean): Promise<void>;
  registerSystemAudioCallback(cb: (() => unknown) | null): void;
}

export interface UseSystemAudioOptions extends CopilotContext {
  // Tests shorten the engine's waits.
  tuning?: Pick<EngineEnvironment, 'turnOptions' | 'textJobsDelayMs' | 'signalsJobDelayMs'>;
}

// What a change of the signed-in account means for what the page holds: nothing was held for
// anyone before the first sign-in; after a sign-out it is written for the account that left;
// after a switch straight to another account it is dropped.
export function accountChange(previous: string | null, next: string | null): 'none' | 'save' | 'drop' {
  if (previous === next || previous === null) return 'none';
  return next === null ? 'save' : 'drop';
}

export function useSystemAudio({ resizeWindow, registerSystemAudioCallback, tuning }: UseSystemAudioOptions): SystemAudio {
  const { systemPrompt, selectedAudioDevices } = useApp();
  const output = selectedAudioDevices.output.id;
  const [engine] = useState(() => new LiveCopilot({ persona: () => systemPrompt, outputDeviceId: () => output, resizeWindow, ...tuning }));
  // The engine reads the page's current settings when it needs them.
  useEffect(() => {
    engine.setEnvironment({ persona: () => systemPrompt, outputDeviceId: () => output, resizeWindow, ...tuning });
  });

  useEffect(() => {
    engine.attach();
    return () => engine.detach();
  }, [engine]);

  const state = useSyncExternalStore(engine.subscribe, engine.getState);

  const auth = useAuth();
  const userId = auth.loading ? undefined : (auth.user?.id ?? null);
  const heardUnder = useRef<string | null>(null);
  useEffect(() => {
    // While the session is still being read nothing has changed hands.
    if (userId === undefined) return;
    const change = accountChange(heardUnder.current, userId);
    heardUnder.current = userId;
    if (change !== 'none') void engine.accountChanged({ saveUnsaved: change === 'save' });
  }, [engine, userId]);

  // Until a scenario was detected, it follows the persona of the open conversation.
  useEffect(() => engine.personaChanged(), [engine, systemPrompt, state.conversation.id]);

  // The system-audio shortcut toggles listening.
  useEffect(() => {
    registerSystemAudioCallback(() => (engine.getState().capturing ? engine.stopCapture() : engine.startCapture()));
    return () => registerSystemAudioCallback(null);
  }, [engine, registerSystemAudioCallback]);

  return useMemo<SystemAudio>(
    () => ({
      ...state,
      startCapture: engine.startCapture,
      stopCapture: engine.stopCapture,
      pauseCapture: engine.pauseCapture,
      resumeCapture: engine.resumeCapture,
      startNewConversation: engine.startNewConversation,
      commitHeardLine: engine.commitHeardLine,
      processWithAI: engine.processWithAI,
      answerNow: engine.answerNow,
      handleQuickActionClick: engine.handleQuickActionClick,
      retryChat: engine.retryChat,
      handleMicSegment: engine.handleMicSegment,
      updateVadConfiguration: engine.updateVadConfiguration,
      setMicEnabled: engine.setMicEnabled,
      addPendingImage: engine.addPendingImage,
      removePendingImage: engine.removePendingImage,
      setIsPopoverOpen: engine.setIsPopoverOpen,
      setPanelDismissed: engine.setPanelDismissed,
      resizeWindow: engine.resizeWindow,
      setError: engine.setError,
      setConversation: engine.setConversation,
      openConversation: engine.openConversation,
    }),
    [engine, state],
  );
}
