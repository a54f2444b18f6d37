// A SQL runner's worker (a classic worker: the engine's script is loaded with importScripts): it
// serves one run. It loads the engine from the runtime's folder (with the module the service page
// shares) and builds the run's sample database at once, which proves the engine works before any
// run is handed to it; then it runs the script it gets and is ended. A database that has waited
// longer than a minute for its run is built again, so that its dates are those of the run.
import type { Database, SqlJsStatic } from 'sql.js';
import { takeSharedRuntime } from './sharedRuntime';
import { runSqlScript, sampleDatabase } from './sqlEngine';
import type { RuntimeWorkerRequest } from './types';
import { runtimeScope } from './workerScope';

type InitSqlJs = (config: { locateFile: (file: string) => string }) => Promise<SqlJsStatic>;
type LoadRequest = Extract<RuntimeWorkerRequest, { type: 'load' }>;

const FRESH_FOR_MS = 60_000;

let engine: SqlJsStatic | null = null;
let prepared: { db: Database; at: number } | null = null;
let loading = false;
let ran = false;

async function load(request: LoadRequest): Promise<void> {
  const { baseUrl } = request;
  const restore = request.shared ? takeSharedRuntime(baseUrl, request.shared) : () => {};
  try {
    runtimeScope.importScripts?.(`${baseUrl}sql-wasm.js`);
    const init = (globalThis as unknown as { initSqlJs?: InitSqlJs }).initSqlJs;
    if (!init) throw new Error('The SQL engine script did not load.');
    const loaded = await init({ locateFile: (file) => `${baseUrl}${file}` });
    restore();
    prepared = { db: sampleDatabase(loaded), at: Date.now() };
    engine = loaded;
    runtimeScope.postMessage({ type: 'ready' });
  } catch (error) {
    restore();
    runtimeScope.postMessage({ type: 'failed', message: error instanceof Error ? error.message : String(error) });
  }
}

runtimeScope.onmessage = (event) => {
  const request = event.data;
  if (request.type === 'load') {
    if (!loading) {
      loading = true;
      void load(request);
    }
    return;
  }
  if (request.type !== 'run' || ran) return;
  ran = true;
  if (!engine) {
    runtimeScope.postMessage({ type: 'result', ok: false, stdout: '', stderr: 'The SQL engine is not ready yet.' });
    return;
  }
  let db: Database | undefined = prepared?.db;
  if (prepared && Date.now() - prepared.at > FRESH_FOR_MS) {
    prepared.db.close();
    db = undefined;
  }
  prepared = null;
  runtimeScope.postMessage({ type: 'result', ...runSqlScript(engine, request.code, db) });
};
