// The two runtimes the service pages run, and what their workers share: the compiled module
// and, for Python, the standard library and the package list, fetched once by the page.
import type { RuntimeKind } from './runnerPool';
import type { SharedRuntime } from './types';
import { createPythonWorker, createSqlWorker } from './workers';

async function fetched(url: string): Promise<Response> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url} answered ${response.status}`);
  return response;
}

const compiled = async (url: string) => WebAssembly.compile(await (await fetched(url)).arrayBuffer());
const bytes = async (url: string) => (await fetched(url)).arrayBuffer();

// The snapshot the build ships beside the runtime (see vite/pythonSnapshot.js), or null when its
// folder holds none (the development server, a runtime from elsewhere).
async function shippedSnapshot(url: string): Promise<Uint8Array | null> {
  const response = await fetch(url).catch(() => null);
  if (!response?.ok) return null;
  return new Uint8Array(await response.arrayBuffer());
}

export const pythonRuntime: RuntimeKind = {
  createWorker: createPythonWorker,
  snapshots: true,
  startingSnapshot: (baseUrl: string) => shippedSnapshot(`${baseUrl}python.snapshot`),
  async share(baseUrl: string): Promise<SharedRuntime> {
    const [module, stdlib, lock] = await Promise.all([
      compiled(`${baseUrl}pyodide.asm.wasm`),
      bytes(`${baseUrl}python_stdlib.zip`),
      bytes(`${baseUrl}pyodide-lock.json`),
    ]);
    return { module, files: { 'python_stdlib.zip': stdlib, 'pyodide-lock.json': lock } };
  },
};

// A SQL worker's snapshot is an image of the sample database (see sql.worker.ts).
export const sqlRuntime: RuntimeKind = {
  createWorker: createSqlWorker,
  snapshots: true,
  async share(baseUrl: string): Promise<SharedRuntime> {
    return { module: await compiled(`${baseUrl}sql-wasm.wasm`) };
  },
};
