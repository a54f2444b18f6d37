// A SQL runner's worker (a classic worker: the engine's script is loaded with importScripts): it
// serves one run. It loads the engine from the runtime's folder (with the module the service page
// shares) and prepares the run's sample database at once, which proves the engine works before any
// run is handed to it; then it runs the script it gets and is ended. The first worker builds the
// database with the script and hands an image of it (the database's file) back to the page as the
// runtime's snapshot; each later worker is lent that image and opens its own copy from it, which
// takes a moment where the script takes a good part of a second in a new worker. Data of another
// day is never used: a lent image of another day is built again (and the new image handed back),
// and so is a database that waited into the next day for its run.
import type { Database, SqlJsStatic } from 'sql.js';
import { takeSharedRuntime } from './sharedRuntime';
import { builtToday, openSampleImage, runSqlScript, sampleDatabase, sampleImage } from './sqlEngine';
import type { RuntimeWorkerRequest } from './types';
import { runtimeScope } from './workerScope';

type InitSqlJs = (config: { locateFile: (file: string) => string }) => Promise<SqlJsStatic>;
type LoadRequest = Extract<RuntimeWorkerRequest, { type: 'load' }>;

let engine: SqlJsStatic | null = null;
let prepared: Database | null = null;
let loading = false;
let ran = false;

// The run's database, and the image to hand back: the one lent, or a new one when the page asked
// for one or lent one of another day.
function prepare(loaded: SqlJsStatic, request: LoadRequest): { db: Database; image?: Uint8Array } {
  const lent = request.snapshot;
  if (lent) {
    const db = openSampleImage(loaded, lent);
    if (db) return { db, image: lent };
  }
  const db = sampleDatabase(loaded);
  return lent || request.makeSnapshot ? { db, image: sampleImage(db) } : { db };
}

async function load(request: LoadRequest): Promise<void> {
  const { baseUrl } = request;
  const restore = request.shared ? takeSharedRuntime(baseUrl, request.shared) : () => {};
  try {
    runtimeScope.importScripts?.(`${baseUrl}sql-wasm.js`);
    const init = (globalThis as unknown as { initSqlJs?: InitSqlJs }).initSqlJs;
    if (!init) throw new Error('The SQL engine script did not load.');
    const loaded = await init({ locateFile: (file) => `${baseUrl}${file}` });
    restore();
    const { db, image } = prepare(loaded, request);
    prepared = db;
    engine = loaded;
    if (image) runtimeScope.postMessage({ type: 'ready', snapshot: image }, [image.buffer]);
    else runtimeScope.postMessage({ type: 'ready' });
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
  let db = prepared ?? undefined;
  prepared = null;
  if (db && !builtToday(db)) {
    db.close();
    db = undefined;
  }
  runtimeScope.postMessage({ type: 'result', ...runSqlScript(engine, request.code, db) });
};
