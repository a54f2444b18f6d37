// What the engine hears from the page: other windows' requests through local storage, and the
// page being hidden or going away.
import { afterEach, describe, expect, it } from 'vitest';
import { watchPage, type PageSignals } from './pageSignals';

let stop: () => void = () => {};
afterEach(() => stop());

function watch() {
  const heard: string[] = [];
  const signals: PageSignals = {
    startListening: () => heard.push('start'),
    openConversation: (id) => heard.push(`open ${id}`),
    quickActionsChanged: () => heard.push('quick actions'),
    hidden: () => heard.push('hidden'),
    gone: () => heard.push('gone'),
  };
  stop = watchPage(signals);
  return heard;
}

const storage = (key: string | null, newValue: string | null) => window.dispatchEvent(new StorageEvent('storage', { key, newValue }));

describe('the page around the engine', () => {
  it.each([
    ['a start from the dashboard', 'tavelin-start-listening', '{"t":1}', ['start']],
    ['its removal', 'tavelin-start-listening', null, []],
    ['a conversation chosen', 'tavelin-conversation-selected', '{"id":"sysaudio_conv_1","timestamp":5}', ['open sysaudio_conv_1']],
    ['an unreadable choice', 'tavelin-conversation-selected', '{"id":""}', []],
    ['quick actions changed', 'system_audio_quick_actions', '["Recap"]', ['quick actions']],
    ['storage cleared', null, null, ['quick actions']],
    ['anything else', 'theme', 'dark', []],
  ])('hears %s', (_name, key, value, expected) => {
    const heard = watch();
    storage(key, value);
    expect(heard).toEqual(expected);
  });

  it('writes when hidden, and also stops when the page goes', () => {
    const heard = watch();
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
    delete (document as { visibilityState?: string }).visibilityState;
    document.dispatchEvent(new Event('visibilitychange'));
    window.dispatchEvent(new Event('pagehide'));
    expect(heard).toEqual(['hidden', 'hidden', 'gone']);
  });

  it('hears nothing once stopped', () => {
    const heard = watch();
    stop();
    storage('tavelin-start-listening', '{"t":2}');
    window.dispatchEvent(new Event('pagehide'));
    expect(heard).toEqual([]);
  });
});
