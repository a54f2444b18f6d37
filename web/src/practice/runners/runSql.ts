// SQL in the SQL runner's service, against a fresh sample database for every run.
import { serviceRequest } from '../../bridge';
import { runtimeLoadLimits, SQL_TIMEOUT_MS } from './limits';
import { RuntimeHost } from './runtimeHost';
import { runtimeFolderOf } from './settings';
import type { RunResult } from './types';

const sql = new RuntimeHost({
  request: (message, limitMs) => serviceRequest('sql-runner', message, limitMs),
  folder: () => runtimeFolderOf('sql'),
  loadLimitMs: () => runtimeLoadLimits().sqlMs,
  texts: {
    loadTimedOut: 'Timed out loading the SQL engine',
    unavailable: 'SQL engine unavailable.',
    runTimedOut: "Query timed out. It's probably scanning far more rows than it needs to.",
  },
});

export function preloadSql(): Promise<void> {
  return sql.preload();
}

export function runSql(code: string, timeoutMs: number = SQL_TIMEOUT_MS): Promise<RunResult> {
  return sql.run(code, timeoutMs);
}
