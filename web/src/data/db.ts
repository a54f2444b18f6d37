// The page's connection to the local database. Each page opens it once through the SQL plugin
// before its first statement; a failed open is not kept, so the next statement tries again.
import { invoke, type SqlRow, type SqlValue } from '../bridge';

export const DB_URL = 'sqlite:tavelin.db';

let opened: Promise<unknown> | null = null;

function open(): Promise<unknown> {
  opened ??= invoke('plugin:sql|load', { db: DB_URL }).catch((error: unknown) => {
    opened = null;
    throw error;
  });
  return opened;
}

export async function select(query: string, values: SqlValue[] = []): Promise<SqlRow[]> {
  await open();
  return invoke('plugin:sql|select', { db: DB_URL, query, values });
}

export async function execute(query: string, values: SqlValue[] = []): Promise<[rowsAffected: number, lastInsertId: number]> {
  await open();
  return invoke('plugin:sql|execute', { db: DB_URL, query, values });
}
