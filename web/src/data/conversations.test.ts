// @vitest-environment jsdom
// Conversations and messages against the real schema: saves from several windows, ids, list
// summaries, search and deletion.
import { describe, expect, it } from 'vitest';
import { newDevice, openPage, type TestPage } from './testing/page';
import { setUpScratch } from './testing/scratch';
import type { Conversation, Message } from './types';

const pages: TestPage[] = [];
const scratch = setUpScratch('tavelin-data-', pages, ['warn', 'error']);

// The overlay and the dashboard of one device, over one database file.
async function twoWindows(): Promise<[TestPage, TestPage]> {
  const device = newDevice('desk', scratch.file('tavelin.db'));
  const overlay = await openPage({ device, label: 'main' });
  const dashboard = await openPage({ device, label: 'dashboard' });
  pages.push(overlay, dashboard);
  return [overlay, dashboard];
}

async function onePage(): Promise<TestPage> {
  const page = await openPage({ device: newDevice('solo') });
  pages.push(page);
  return page;
}

function line(id: string, timestamp: number, extra: Partial<Message> = {}): Message {
  return { id, role: 'user', content: `line ${id}`, timestamp, origin: 'transcript', speaker: 'Them', ...extra };
}

function conv(id: string, messages: Message[], extra: Partial<Conversation> = {}): Conversation {
  return { id, title: 'Standup', messages, createdAt: 1000, updatedAt: 2000, ...extra };
}

async function liveIds(page: TestPage, conversationId: string): Promise<string[]> {
  const rows = await page.rows<{ id: string }>('SELECT id FROM messages WHERE conversation_id = ? AND deleted_at IS NULL ORDER BY timestamp, id', [conversationId]);
  return rows.map((r) => r.id);
}

// Marks everything as sent, as an acknowledged pass leaves it.
async function markClean(page: TestPage): Promise<void> {
  page.sql.db.exec(`UPDATE _sync_meta SET applying = 1;
    UPDATE conversations SET dirty = 0; UPDATE messages SET dirty = 0; UPDATE system_prompts SET dirty = 0;
    UPDATE _sync_meta SET applying = 0;`);
}

describe('saving from several windows', () => {
  it('keeps the lines both windows added to one conversation', async () => {
    const [overlay, dashboard] = await twoWindows();
    const c = conv('sysaudio_conv_1_a', [line('u1', 10)]);
    await overlay.data.saveConversation(c);

    const opened = (await dashboard.data.getConversationById(c.id))!;
    await dashboard.data.saveConversation({ ...opened, messages: [...opened.messages, line('d1', 15, { origin: 'chat' })] });
    // The overlay still holds its own copy, without the dashboard's line.
    await overlay.data.saveConversation({ ...c, messages: [...c.messages, line('u2', 20)] });

    expect(await liveIds(overlay, c.id)).toEqual(['u1', 'd1', 'u2']);
  });

  it('soft-deletes what this page removed, and brings back only what it removed itself', async () => {
    const [overlay, dashboard] = await twoWindows();
    const c = conv('conv_2_b', [line('a', 1), line('b', 2), line('c', 3)]);
    await overlay.data.saveConversation(c);

    await overlay.data.saveConversation({ ...c, messages: [line('a', 1), line('c', 3)] });
    const [b] = await overlay.rows<{ deleted_at: number | null; dirty: number }>("SELECT deleted_at, dirty FROM messages WHERE id = 'b'");
    expect(b?.deleted_at).toEqual(expect.any(Number));
    expect(b?.dirty).toBe(1);

    // Undo in the same page restores it.
    await overlay.data.saveConversation(c);
    expect(await liveIds(overlay, c.id)).toEqual(['a', 'b', 'c']);

    // A deletion made in the dashboard is not undone by the overlay's stale copy.
    const opened = (await dashboard.data.getConversationById(c.id))!;
    await dashboard.data.saveConversation({ ...opened, messages: opened.messages.filter((m) => m.id !== 'c') });
    await overlay.data.saveConversation(c);
    expect(await liveIds(overlay, c.id)).toEqual(['a', 'b']);
  });

  it('does not bring back a deleted conversation or destroy its tombstone', async () => {
    const [overlay, dashboard] = await twoWindows();
    const c = conv('sysaudio_conv_3_c', [line('x1', 1), line('x2', 2)]);
    await overlay.data.saveConversation(c);
    expect(await dashboard.data.deleteConversation(c.id)).toBe(true);

    await expect(overlay.data.saveConversation({ ...c, messages: [...c.messages, line('x3', 3)] })).rejects.toThrow(`Conversation ${c.id} was deleted`);
    await expect(overlay.data.createConversation(c)).rejects.toThrow('was deleted');
    const rows = await overlay.rows<{ id: string; deleted_at: number | null }>(
      'SELECT id, deleted_at FROM messages WHERE conversation_id = ? UNION ALL SELECT id, deleted_at FROM conversations WHERE id = ?',
      [c.id, c.id],
    );
    expect(rows.map((r) => r.id).sort()).toEqual([c.id, 'x1', 'x2']);
    expect(rows.every((r) => r.deleted_at !== null)).toBe(true);
    expect(await overlay.data.getConversationById(c.id)).toBeNull();
  });

  it("never moves or overwrites another conversation's message with the same id", async () => {
    const [overlay, dashboard] = await twoWindows();
    const clash = 'msg_1700000000000_user';
    await dashboard.data.saveConversation(conv('conv_other', [line(clash, 5, { content: 'the dashboard line' })]));
    const mine = conv('sysaudio_conv_mine', [line(clash, 5, { content: 'the overlay line' })]);
    await overlay.data.saveConversation(mine);
    // Saved again with the same copy: still one stored line, not a second one.
    await overlay.data.saveConversation({ ...mine, messages: [...mine.messages, line('later', 9)] });

    const [other] = await overlay.rows<{ conversation_id: string; content: string }>('SELECT conversation_id, content FROM messages WHERE id = ?', [clash]);
    expect(other).toEqual({ conversation_id: 'conv_other', content: 'the dashboard line' });
    const stored = (await overlay.data.getConversationById(mine.id))!;
    expect(stored.messages.map((m) => m.content)).toEqual(['the overlay line', 'line later']);
    expect(stored.messages[0]?.id).toMatch(/^msg_\d+_user$/);
    expect(stored.messages[0]?.id).not.toBe(clash);
  });

  it('two windows creating one new conversation at once both land in it', async () => {
    const [overlay, dashboard] = await twoWindows();
    const c = conv('conv_race', []);
    await Promise.all([overlay.data.saveConversation({ ...c, messages: [line('o1', 1)] }), dashboard.data.saveConversation({ ...c, messages: [line('d1', 2)] })]);
    expect(await liveIds(overlay, c.id)).toEqual(['o1', 'd1']);
  });
});

describe('saving one conversation', () => {
  it('writes only the changed rows of a long conversation', async () => {
    const page = await onePage();
    const messages = Array.from({ length: 200 }, (_, i) => line(`m${i}`, 1000 + i));
    const c = conv('sysaudio_conv_long', messages);
    await page.data.saveConversation(c);
    await markClean(page);

    await page.data.saveConversation({ ...c, messages: [...messages, line('m200', 5000)], updatedAt: 5000 });
    expect(await page.rows('SELECT id FROM messages WHERE dirty = 1')).toEqual([{ id: 'm200' }]);
    expect(await page.rows('SELECT id FROM conversations WHERE dirty = 1')).toEqual([{ id: c.id }]);

    // An unchanged save writes nothing at all.
    await markClean(page);
    await page.data.saveConversation({ ...c, messages: [...messages, line('m200', 5000)], updatedAt: 5000 });
    expect(await page.rows('SELECT id FROM messages WHERE dirty = 1 UNION ALL SELECT id FROM conversations WHERE dirty = 1')).toEqual([]);
  });

  it('stores every line of a same-millisecond burst from both audio sources', async () => {
    const page = await onePage();
    const t = Date.now();
    const { generateMessageId } = page.data;
    const messages: Message[] = [];
    for (let i = 0; i < 20; i++) {
      messages.push(line(generateMessageId('user', t), t, { speaker: 'Them', content: `them ${i}` }));
      messages.push(line(generateMessageId('user', t), t, { speaker: 'You', content: `you ${i}` }));
    }
    await page.data.saveConversation(conv('sysaudio_conv_burst', messages));
    const stored = (await page.data.getConversationById('sysaudio_conv_burst'))!;
    expect(stored.messages).toHaveLength(40);
    expect(new Set(stored.messages.map((m) => m.content)).size).toBe(40);
  });

  it.each([
    ['an empty title', { title: '' }],
    ['no id', { id: '' }],
    ['messages that are no list', { messages: null as unknown as Message[] }],
  ])('refuses a conversation with %s', async (_name, patch) => {
    const page = await onePage();
    const bad = { ...conv('conv_bad', []), ...patch };
    for (const op of [page.data.createConversation, page.data.updateConversation, page.data.saveConversation]) {
      await expect(op(bad)).rejects.toThrow('Invalid conversation data');
    }
  });

  it('skips invalid messages and keeps the rest', async () => {
    const page = await onePage();
    const bad = [line('', 1), line('r', 1, { role: 'tool' as never }), line('c', 1, { content: 7 as never }), line('t', -1), line('n', Number.NaN)];
    await page.data.saveConversation(conv('conv_mixed', [...bad, line('ok', 2)]));
    expect(await liveIds(page, 'conv_mixed')).toEqual(['ok']);
    expect(console.warn).toHaveBeenCalledWith('Skipping invalid message in conversation creation', expect.anything());
  });

  it('updates only a live conversation', async () => {
    const page = await onePage();
    await expect(page.data.updateConversation(conv('conv_none', []))).rejects.toThrow('Conversation not found');
  });

  it('reads messages in time order with their metadata and attachments', async () => {
    const page = await onePage();
    const files = [{ id: 'f1', name: 'a.png', type: 'image/png', base64: 'AA==', size: 1 }];
    await page.data.createConversation(
      conv('conv_read', [
        {
          id: 'a2',
          role: 'assistant',
          content: 'answer',
          timestamp: 20,
          origin: 'chat',
          citations: [{ n: 1, type: 'web', title: 'Doc', url: 'https://x.test', snippet: 's' }],
        },
        { id: 'u1', role: 'user', content: 'question', timestamp: 10, origin: 'chat', displayLabel: 'Recap', attachedFiles: files },
      ]),
    );
    const c = (await page.data.getConversationById('conv_read'))!;
    expect(c.title).toBe('Standup');
    expect(c.createdAt).toBe(1000);
    expect(c.messages).toEqual([
      { id: 'u1', role: 'user', content: 'question', timestamp: 10, origin: 'chat', displayLabel: 'Recap', attachedFiles: files },
      {
        id: 'a2',
        role: 'assistant',
        content: 'answer',
        timestamp: 20,
        origin: 'chat',
        citations: [{ n: 1, type: 'web', title: 'Doc', url: 'https://x.test', snippet: 's' }],
      },
    ]);
    expect(await page.data.getConversationById('')).toBeNull();
  });
});

describe('the conversation list', () => {
  it('summarises live conversations, newest first', async () => {
    const page = await onePage();
    const long = `  first\n\n line   ${'é'.repeat(290)}😀😀😀😀😀😀😀😀😀😀 `;
    await page.data.saveConversation(
      conv('conv_a', [
        { id: 'a1', role: 'assistant', content: long, timestamp: 1 },
        { id: 'a2', role: 'user', content: ' Who?  ', timestamp: 2 },
        { id: 'a3', role: 'user', content: 'later', timestamp: 3 },
      ]),
    );
    await page.data.saveConversation(conv('conv_empty', [], { updatedAt: 1 }));
    await page.data.saveConversation(conv('conv_gone', [line('g', 1)]));
    await page.data.deleteConversation('conv_gone');
    page.sql.db.exec("UPDATE _sync_meta SET applying = 1; UPDATE conversations SET updated_at = 5 WHERE id = 'conv_a'; UPDATE _sync_meta SET applying = 0;");

    const list = await page.data.getConversationSummaries();
    expect(list.map((s) => s.id)).toEqual(['conv_a', 'conv_empty']);
    const [a, empty] = list;
    const preview = Array.from(`first line ${'é'.repeat(290)}😀😀😀😀😀😀😀😀😀😀`)
      .slice(0, 300)
      .join('');
    expect(a).toEqual({ id: 'conv_a', title: 'Standup', createdAt: 1000, updatedAt: 5, messageCount: 3, preview, firstUserMessage: ' Who?  ' });
    expect(empty).toMatchObject({ messageCount: 0, preview: null, firstUserMessage: null });
  });
});

describe('transcript search', () => {
  async function searchable(): Promise<TestPage> {
    const page = await onePage();
    await page.data.saveConversation(conv('c_percent', [line('p1', 1, { content: 'we grew 50% this year' })]));
    await page.data.saveConversation(conv('c_fifty', [line('f1', 1, { content: 'about 50 people came' })]));
    await page.data.saveConversation(conv('c_under', [line('s1', 1, { content: 'the file a_b.txt and aXb' }), line('s2', 2, { content: 'path C:\\temp\\x' })]));
    await page.data.saveConversation(
      conv('c_umlaut', [line('u1', 1, { content: `${'x'.repeat(40)} Über den Preis reden wir später, sagt er und lacht laut auf, ja ja ${'y'.repeat(40)}` })]),
    );
    await page.data.saveConversation(conv('c_deleted', [line('d1', 1, { content: '50% gone' })]));
    await page.data.deleteConversation('c_deleted');
    return page;
  }

  it.each([
    ['50%', ['c_percent']],
    ['a_b', ['c_under']],
    ['C:\\temp', ['c_under']],
    ['über', ['c_umlaut']],
    ['ÜBER', ['c_umlaut']],
    ['PREIS', ['c_umlaut']],
    ['   ', []],
    ['nothing like it', []],
  ])('finds %j in %j', async (query, ids) => {
    const page = await searchable();
    const hits = await page.data.searchConversationTranscripts(query);
    expect([...hits.keys()].sort()).toEqual(ids);
  });

  it('cuts the snippet around the first hit', async () => {
    const page = await searchable();
    const hits = await page.data.searchConversationTranscripts('über');
    // 30 characters before the hit, 60 after it, trimmed (the cut ends on a blank here).
    expect(hits.get('c_umlaut')).toBe(`…${'x'.repeat(29)} Über den Preis reden wir später, sagt er und lacht laut auf, ja…`);
  });
});

describe('transcriptSnippet', () => {
  it.each([
    ['short text', 'text', 'short text'],
    [`${'😀'.repeat(20)}hit${'😀'.repeat(40)}`, 'hit', `…${'😀'.repeat(15)}hit${'😀'.repeat(30)}…`],
    ['İstanbul and more', 'and', 'İstanbul and more'],
    ['ΟΔΟΣ', 'οδοσ', 'ΟΔΟΣ'],
  ])('%j around %j', async (content, query, snippet) => {
    const { transcriptSnippet } = await import('./conversations');
    expect(transcriptSnippet(content, query)).toBe(snippet);
  });
});

describe('deleting', () => {
  it('deletes a conversation and its messages softly, once', async () => {
    const page = await onePage();
    await page.data.saveConversation(conv('conv_del', [line('a', 1), line('b', 2)]));
    expect(await page.data.deleteConversation('conv_del')).toBe(true);
    expect(await page.data.deleteConversation('conv_del')).toBe(false);
    expect(await page.data.deleteConversation('')).toBe(false);
    const rows = await page.rows<{ deleted_at: number | null; dirty: number }>(
      'SELECT deleted_at, dirty FROM messages UNION ALL SELECT deleted_at, dirty FROM conversations',
    );
    expect(rows).toHaveLength(3);
    expect(new Set(rows.map((r) => r.deleted_at)).size).toBe(1);
    expect(rows.every((r) => r.deleted_at !== null && r.dirty === 1)).toBe(true);
  });

  it('deletes every conversation', async () => {
    const page = await onePage();
    await page.data.saveConversation(conv('c1', [line('a', 1)]));
    await page.data.saveConversation(conv('c2', [line('b', 1)]));
    await page.data.deleteAllConversations();
    expect(await page.data.getConversationSummaries()).toEqual([]);
    expect(await page.rows('SELECT id FROM messages WHERE deleted_at IS NULL')).toEqual([]);
  });
});
