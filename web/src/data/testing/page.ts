// Pages of the program for data-layer tests: each `openPage` loads the interface's modules
// afresh (its own connection handle, write lock, sync engine, sign-in client) over the fake page
// API whose SQL plugin is a `SqlTestDatabase`, as one window of the program would. Pages of one device
// share its local storage and may share a database file; pages of two devices share nothing
// but the server.
import { vi } from 'vitest';
import { MemoryStorage } from '../../backend/testing/fakeBackend';
import type { BackendConfig } from '../../backend/config';
import type { FakePageApi } from '../../bridge/testing/fakePageApi';
import { DB_URL, SqlTestDatabase } from './sqlTestDatabase';

import type * as DataIndex from '../index';
import type * as Conversations from '../conversations';
import type * as SyncEngine from '../sync/engine';
import type * as BackendAuth from '../../backend/auth';

// The data layer's face as the page's other folders see it, with the few internals that the data
// layer's own tests drive as well.
export type DataModule = typeof DataIndex & Pick<typeof Conversations, 'updateConversation'> & Pick<typeof SyncEngine, 'purgeTombstones' | 'startSyncManager'>;
export type AuthModule = typeof BackendAuth;

export interface Device {
  readonly name: string;
  readonly storage: MemoryStorage;
  // The database file all windows of this device open (null: each page gets its own memory one).
  readonly file: string | null;
}

export function newDevice(name: string, file: string | null = null): Device {
  return { name, storage: new MemoryStorage(), file };
}

// Puts the device's local storage in place. The pages of one test run in one process, so the
// storage of the device whose turn it is has to be the one the page sees.
export function putStorageOf(device: Device): void {
  vi.stubGlobal('localStorage', device.storage);
}

export interface TestPage {
  readonly label: string;
  readonly api: FakePageApi;
  readonly device: Device;
  readonly sql: SqlTestDatabase;
  readonly data: DataModule;
  readonly auth: AuthModule;
  // Runs `fn` with this page's device storage in place.
  run<T>(fn: (data: DataModule) => Promise<T> | T): Promise<T>;
  // The page's own database, for checks.
  rows<T = Record<string, unknown>>(query: string, values?: unknown[]): Promise<T[]>;
  close(): void;
}

export interface OpenPageOptions {
  device: Device;
  label?: string;
  backend?: BackendConfig;
  // What the `http` plugin's fetch does (default: the process's own fetch).
  fetch?: typeof fetch;
  sql?: SqlTestDatabase;
}

const DEFAULT_BACKEND: BackendConfig = {
  url: 'http://127.0.0.1:9',
  functionsUrl: 'http://127.0.0.1:9/functions/v1',
  publishableKey: 'tavelin-local-publishable-key',
};

export async function openPage(options: OpenPageOptions): Promise<TestPage> {
  const { device } = options;
  const label = options.label ?? 'main';
  const sql = options.sql ?? new SqlTestDatabase(device.file ? { file: device.file } : {});
  const backend = options.backend ?? DEFAULT_BACKEND;
  putStorageOf(device);
  vi.resetModules();
  if (typeof globalThis.WebSocket === 'undefined') vi.stubGlobal('WebSocket', class NoWebSocket {});
  const { FakePageApi } = await import('../../bridge/testing/fakePageApi');
  const api = new FakePageApi({ label, sql, commands: { get_backend_settings: () => ({ ...backend }) } }).install();
  const transport = await import('../../backend/transport');
  const fetcher = options.fetch ?? globalThis.fetch;
  transport.setHostFetch((input, init) => fetcher(input, init));
  const { updateConversation } = await import('../conversations');
  const { purgeTombstones, startSyncManager } = await import('../sync/engine');
  const data: DataModule = { ...(await import('../index')), updateConversation, purgeTombstones, startSyncManager };
  const auth = await import('../../backend/auth');
  (await import('../sync/session')).connectSyncToSession();
  let loaded = false;
  const page: TestPage = {
    label,
    api,
    device,
    sql,
    data,
    auth,
    async run(fn) {
      putStorageOf(device);
      return fn(data);
    },
    async rows<T>(query: string, values: unknown[] = []) {
      if (!loaded) {
        await sql.load({ db: DB_URL });
        loaded = true;
      }
      return (await sql.select({ db: DB_URL, query, values: values as never })) as T[];
    },
    close() {
      data.cancelScheduledSync();
      if (!options.sql) sql.dispose();
    },
  };
  return page;
}
