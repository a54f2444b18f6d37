// The debounced save of the open conversation, on a clock the test moves.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Conversation } from '../../data';
import { conversationOf, message } from '../testing/engineHost';
import { ManualTimers } from '../testing/manualTimers';
import { ConversationSaver } from './persistence';

const settle = () => new Promise((r) => setTimeout(r, 0));

function setup(first: Conversation = conversationOf([message('user', 'Second'), message('user', 'First')])) {
  const timers = new ManualTimers();
  const writes: Conversation[] = [];
  const held: Array<() => void> = [];
  const page = { current: first, hold: false, fail: false };
  const saver = new ConversationSaver(() => page.current, {
    timers,
    write: async (c) => {
      writes.push(c);
      if (page.fail) throw new Error('database is locked');
      if (page.hold) await new Promise<void>((r) => held.push(r));
    },
  });
  const change = (c: Conversation) => {
    page.current = c;
    saver.changed();
  };
  return { timers, writes, held, page, saver, change };
}

afterEach(() => vi.restoreAllMocks());

describe('saving the open conversation', () => {
  it('writes once, 500 ms after the last of several changes, its messages oldest first', async () => {
    const { timers, writes, change, page } = setup();
    change(page.current);
    timers.advance(300);
    change(conversationOf([message('user', 'Third'), ...page.current.messages]));
    timers.advance(499);
    await settle();
    expect(writes).toEqual([]);
    timers.advance(1);
    await settle();
    expect(writes.map((c) => c.messages.map((m) => m.content))).toEqual([['First', 'Second', 'Third']]);
  });

  it.each([
    ['has no id', conversationOf([message('user', 'Hi')], { id: '' })],
    ['was never changed', conversationOf([message('user', 'Hi')], { updatedAt: 0 })],
    ['holds no message', conversationOf([])],
  ])('writes nothing for a conversation that %s, neither later nor on a flush', async (_name, conversation) => {
    const { timers, writes, change, saver } = setup();
    change(conversation);
    expect(timers.count).toBe(0);
    await saver.flush();
    expect(writes).toEqual([]);
  });

  it('writes a change that lands while a save runs right after that save, and nothing more', async () => {
    const { timers, writes, held, page, change } = setup();
    page.hold = true;
    change(page.current);
    timers.advance(500);
    await settle();
    expect(writes).toHaveLength(1);
    change(conversationOf([message('assistant', 'The answer'), ...page.current.messages]));
    // Its own timer fires during the save and leaves it to the running one.
    timers.advance(500);
    await settle();
    expect(writes).toHaveLength(1);
    page.hold = false;
    held.shift()!();
    await settle();
    expect(writes).toHaveLength(2);
    expect(writes[1]!.messages.at(-1)!.content).toBe('The answer');
    timers.advance(2000);
    await settle();
    expect(writes).toHaveLength(2);
  });

  it('logs a failed save, and writes again at the next change', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { timers, writes, page, change } = setup();
    page.fail = true;
    change(page.current);
    timers.advance(500);
    await settle();
    expect(error).toHaveBeenCalledWith('Failed to save system audio conversation:', expect.any(Error));
    page.fail = false;
    change(page.current);
    timers.advance(500);
    await settle();
    expect(writes).toHaveLength(2);
  });

  it('writes at once on a flush, and the pending timer then writes nothing more', async () => {
    const { timers, writes, page, change, saver } = setup();
    change(page.current);
    await saver.flush();
    expect(writes).toHaveLength(1);
    expect(timers.count).toBe(0);
    await saver.flush();
    expect(writes).toHaveLength(1);
  });

  it('does not write back a conversation just read or begun, until it changes', async () => {
    const { writes, page, change, saver } = setup();
    change(page.current);
    saver.replaced();
    await saver.flush();
    expect(writes).toEqual([]);
    change(page.current);
    await saver.flush();
    expect(writes).toHaveLength(1);
  });

  it('writes a conversation put aside while a save of it runs, with its last change, and the next one apart', async () => {
    const { timers, writes, held, page, change, saver } = setup();
    page.hold = true;
    change(page.current);
    timers.advance(500);
    await settle();
    expect(writes).toHaveLength(1);
    change(conversationOf([message('assistant', 'The last answer'), ...page.current.messages]));
    // Put aside as the next conversation comes, while the first write still waits.
    saver.putAside();
    page.current = conversationOf([], { id: 'sysaudio_conv_next' });
    expect(timers.count).toBe(0);
    page.hold = false;
    held.shift()!();
    await settle();
    expect(writes.map((c) => [c.id, c.messages.at(-1)!.content])).toEqual([
      ['sysaudio_conv_test', 'Second'],
      ['sysaudio_conv_test', 'The last answer'],
    ]);
    // The next one has nothing to write until it changes, and then writes alone.
    await saver.flush();
    expect(writes).toHaveLength(2);
    change(conversationOf([message('user', 'Heard next')], { id: 'sysaudio_conv_next' }));
    await saver.flush();
    expect(writes.slice(2).map((c) => c.id)).toEqual(['sysaudio_conv_next']);
  });

  it('logs a failed write of a conversation put aside, and still saves the next one', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { writes, page, change, saver } = setup();
    change(page.current);
    page.fail = true;
    await saver.putAside();
    expect(error).toHaveBeenCalledWith('Failed to save system audio conversation:', expect.any(Error));
    page.fail = false;
    change(conversationOf([message('user', 'Heard next')], { id: 'sysaudio_conv_next' }));
    await saver.flush();
    expect(writes.map((c) => c.id)).toEqual(['sysaudio_conv_test', 'sysaudio_conv_next']);
  });

  it('forgets a conversation put aside on a discard', async () => {
    const { writes, held, page, change, saver } = setup();
    page.hold = true;
    change(page.current);
    void saver.flush();
    await settle();
    change(conversationOf([message('user', 'Heard under the account that left'), ...page.current.messages]));
    saver.putAside();
    const discarding = saver.discard();
    held.shift()!();
    await discarding;
    await saver.flush();
    expect(writes).toHaveLength(1);
  });

  it('forgets what is unsaved on a discard, once the save that runs has ended', async () => {
    const { timers, writes, held, page, change, saver } = setup();
    page.hold = true;
    change(page.current);
    timers.advance(500);
    await settle();
    change(conversationOf([message('user', 'Heard under the account that left'), ...page.current.messages]));
    let discarded = false;
    const discarding = saver.discard().then(() => (discarded = true));
    await settle();
    expect(discarded).toBe(false);
    held.shift()!();
    await discarding;
    timers.advance(2000);
    await saver.flush();
    expect(writes).toHaveLength(1);
  });
});
