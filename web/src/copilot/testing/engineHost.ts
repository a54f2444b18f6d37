// A stand-in for the engine around one of its parts: the state in a real store, the conversation
// changes recorded, and a clock the test sets.
import type { Conversation, Message } from '../../data';
import { EngineStore, emptyConversation, initialState, type StatePatch, type SystemAudioState } from '../engine/store';

export interface FakeHost {
  store: EngineStore;
  state(): SystemAudioState;
  set(patch: StatePatch): void;
  changeConversation(next: Conversation, patch?: StatePatch): void;
  now(): number;
  clock: { ms: number };
  // Every conversation handed to changeConversation, in order.
  changes: Conversation[];
}

export function fakeHost(state: StatePatch = {}): FakeHost {
  const store = new EngineStore({ ...initialState(), conversation: emptyConversation('sysaudio_conv_test'), ...state });
  const clock = { ms: 1_700_000_000_000 };
  const changes: Conversation[] = [];
  return {
    store,
    clock,
    changes,
    state: store.get,
    set: (patch) => store.set(patch),
    changeConversation: (next, patch = {}) => {
      changes.push(next);
      store.set({ ...patch, conversation: next });
    },
    now: () => clock.ms,
  };
}

let serial = 0;

// A message of the open conversation (newest first in memory, as the engine holds them).
export function message(role: 'user' | 'assistant', content: string, extra: Partial<Message> = {}): Message {
  serial += 1;
  return { id: `${role}_${serial}`, role, content, timestamp: serial, origin: 'transcript', ...extra };
}

export function conversationOf(messages: Message[], extra: Partial<Conversation> = {}): Conversation {
  return { id: 'sysaudio_conv_test', title: '', messages, createdAt: 0, updatedAt: 1, ...extra };
}
