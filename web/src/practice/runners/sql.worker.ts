// The SQL runner's worker, one per window (a classic worker: the engine's script is loaded with
// importScripts). It loads the engine from the runtime's folder once, then runs scripts on request
// against a fresh sample database each.
import type { SqlJsStatic } from 'sql.js';
import { runSqlScript } from './sqlEngine';
import { runnerScope } from './workerScope';

type InitSqlJs = (config: { locateFile: (file: string) => string }) => Promise<SqlJsStatic>;

let engine: SqlJsStatic | null = null;
let loading = false;

async function load(baseUrl: string): Promise<void> {
  try {
    runnerScope.importScripts?.(`${baseUrl}sql-wasm.js`);
    const init = (globalThis as unknown as { initSqlJs?: InitSqlJs }).initSqlJs;
    if (!init) throw new Error('The SQL engine script did not load.');
    engine = await init({ locateFile: (file) => `${baseUrl}${file}` });
    runnerScope.postMessage({ type: 'ready' });
  } catch (error) {
    runnerScope.postMessage({ type: 'failed', message: error instanceof Error ? error.message : String(error) });
  }
}

runnerScope.onmessage = (event) => {
  const request = event.data;
  if (request.type === 'load') {
    if (!loading) {
      loading = true;
      void load(request.baseUrl);
    }
    return;
  }
  if (request.type !== 'run') return;
  if (!engine) {
    runnerScope.postMessage({ type: 'result', id: request.id, ok: false, stdout: '', stderr: 'The SQL engine is not ready yet.' });
    return;
  }
  runnerScope.postMessage({ type: 'result', id: request.id, ...runSqlScript(engine, request.code) });
};
