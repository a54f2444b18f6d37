// @vitest-environment jsdom
// Synced settings: the mirror into `synced_kv`, values and removals from other devices, the
// listeners, and the one-time back-fill, against the local server and the real schema.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setUpLocalServer } from '../testing/localServer';
import { newDevice, openPage, type TestPage } from '../testing/page';
import { setUpScratch } from '../testing/scratch';
import { seed, signIn } from '../testing/syncHelpers';

const server = setUpLocalServer();
const pages: TestPage[] = [];
const scratch = setUpScratch('tavelin-kv-', pages, ['warn']);
let n = 0;
let email: string;

beforeEach(() => {
  email = `kv${++n}@example.com`;
});

async function device(name: string, prepare?: (storage: Storage) => void): Promise<TestPage> {
  const d = newDevice(name, scratch.file(`${name}.db`));
  prepare?.(d.storage);
  const p = await openPage({ device: d, backend: server.config });
  pages.push(p);
  await signIn(p, server, email);
  return p;
}

async function sync(p: TestPage): Promise<void> {
  await p.run((d) => d.runSync());
  expect(p.data.getSyncStatus().status).toBe('success');
}

function kv(key: string, value: string | null, clock: number, deleted = false) {
  return { id: key, value, updated_at: clock, deleted_at: deleted ? clock : null };
}

describe('the mirror', () => {
  it('writes local storage at once and the row after it; removal leaves a tombstone', async () => {
    const p = await device('a');
    const mirrored = p.run((d) => d.setSyncedItem('stt_language', 'nl'));
    expect(p.device.storage.getItem('stt_language')).toBe('nl');
    await mirrored;
    expect(await p.rows('SELECT key, value, deleted_at, dirty FROM synced_kv')).toEqual([{ key: 'stt_language', value: 'nl', deleted_at: null, dirty: 1 }]);
    await sync(p);

    // Storing the same value again does not make it newer than another device's change.
    await p.run((d) => d.setSyncedItem('stt_language', 'nl'));
    expect(await p.rows('SELECT dirty FROM synced_kv')).toEqual([{ dirty: 0 }]);

    await p.run((d) => d.removeSyncedItem('stt_language'));
    expect(p.device.storage.getItem('stt_language')).toBeNull();
    const [row] = await p.rows<{ value: string | null; deleted_at: number | null; dirty: number }>('SELECT value, deleted_at, dirty FROM synced_kv');
    expect(row).toEqual({ value: null, deleted_at: expect.any(Number), dirty: 1 });
    await sync(p);
    expect((await server.stored(email)).kv).toEqual([kv('stt_language', null, row!.deleted_at!, true)]);
  });

  it('keeps keys outside the synced set out of the table', async () => {
    const p = await device('a');
    await p.run((d) => d.setSyncedItem('theme', 'dark'));
    expect(p.device.storage.getItem('theme')).toBe('dark');
    expect(await p.rows('SELECT key FROM synced_kv')).toEqual([]);
  });
});

describe('values from other devices', () => {
  it('copies pulled values and removals into local storage and tells the listeners', async () => {
    const p = await device('a');
    p.device.storage.setItem('user_profile', 'old profile');
    await p.run((d) => d.startSyncedKv());
    const heard: string[] = [];
    const unsubscribe = p.data.onSyncedKeys(['stt_language', 'user_profile'], () => heard.push('called'));
    const other = vi.fn();
    p.data.onSyncedKeys(['memory_settings'], other);

    await seed(server, email, { kv: [kv('stt_language', 'pt', 100), kv('user_profile', null, 100, true)] });
    await sync(p);
    await vi.waitFor(() => expect(p.device.storage.getItem('stt_language')).toBe('pt'));
    expect(p.device.storage.getItem('user_profile')).toBeNull();
    expect(heard).toEqual(['called']);
    expect(other).not.toHaveBeenCalled();

    unsubscribe();
    await seed(server, email, { kv: [kv('stt_language', 'es', 200)] });
    await sync(p);
    await vi.waitFor(() => expect(p.device.storage.getItem('stt_language')).toBe('es'));
    expect(heard).toEqual(['called']);
  });

  it('does not overwrite a setting changed while offline, and sends it', async () => {
    const p = await device('a');
    await p.run((d) => d.startSyncedKv());
    await seed(server, email, { kv: [kv('stt_language', 'pt', 100)] });
    await sync(p);
    await vi.waitFor(() => expect(p.device.storage.getItem('stt_language')).toBe('pt'));

    // Offline: the pass fails, the change stays dirty and in local storage.
    await server.control('PUT', '/functions/sync', { status: 503, body: 'offline' });
    await p.run((d) => d.setSyncedItem('stt_language', 'fi'));
    await p.run((d) => d.runSync());
    expect(await p.run((d) => d.hydrateSyncedKv())).toEqual([]);
    expect(p.device.storage.getItem('stt_language')).toBe('fi');

    await server.control('DELETE', '/functions/sync');
    await sync(p);
    expect((await server.stored(email)).kv?.[0]).toMatchObject({ id: 'stt_language', value: 'fi' });
    expect(p.device.storage.getItem('stt_language')).toBe('fi');
  });

  it('never writes a pulled key outside the synced set into local storage', async () => {
    const p = await device('a');
    const session = p.device.storage.getItem('tavelin-auth');
    await seed(server, email, { kv: [kv('tavelin-auth', 'stolen', 100), kv('customizable', '{}', 100)] });
    await sync(p);
    expect(await p.run((d) => d.hydrateSyncedKv())).toEqual([]);
    expect(p.device.storage.getItem('tavelin-auth')).toBe(session);
    expect(p.device.storage.getItem('customizable')).toBeNull();
  });
});

describe('back-fill', () => {
  it.each([
    // [what the device held before, what the server holds, local value after, server value after]
    ['a setting from before synchronisation, none on the server', 'legacy', null, 'legacy', 'legacy'],
    ["a setting from before synchronisation, the user's own on the server", 'legacy', 'real', 'real', 'real'],
  ])('with %s', async (_case, before, onServer, localAfter, serverAfter) => {
    if (onServer) await seed(server, email, { kv: [kv('user_profile', onServer, 100)] });
    const p = await device('old', (storage) => storage.setItem('user_profile', before));
    await p.run((d) => d.startSyncedKv());
    // Nothing is back-filled before the first successful pass.
    await new Promise((r) => setTimeout(r, 50));
    expect(await p.rows('SELECT key FROM synced_kv')).toEqual([]);

    await sync(p);
    await vi.waitFor(async () => expect(p.device.storage.getItem('user_profile')).toBe(localAfter));
    await vi.waitFor(async () => expect(await p.rows('SELECT count(*) AS n FROM sync_state WHERE key = ? AND value = ?', ['kv_legacy_keys', '[]'])).toEqual([{ n: 1 }]));
    await sync(p);
    expect((await server.stored(email)).kv?.map((r) => r.value)).toEqual([serverAfter]);
  });

  it('never sends a value the user did not set', async () => {
    const p = await device('fresh');
    await p.run((d) => d.startSyncedKv());
    // A default some page stores without going through setSyncedItem.
    p.device.storage.setItem('response_settings', '{"responseLength":"auto"}');
    await sync(p);
    await new Promise((r) => setTimeout(r, 50));
    await sync(p);
    expect(await p.rows('SELECT key FROM synced_kv')).toEqual([]);
    expect((await server.stored(email)).kv).toBeUndefined();
  });
});
