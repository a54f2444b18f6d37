// A snapshot of a started Python interpreter, made once when the interface is built and shipped
// beside the runtime: a Python worker that starts from it skips the interpreter's own start-up
// (seconds of the first run otherwise; see bench/runners). It is made before anything runs in
// the interpreter, as the service page makes its own when there is none, and with what a worker
// of the program would see: no script path, no arguments, the default environment.
import { pathToFileURL } from 'node:url';
import path from 'node:path';

export const PYTHON_SNAPSHOT_FILE = 'python.snapshot';

export async function makePythonSnapshot(pyodideDir) {
  const { loadPyodide } = await import(pathToFileURL(path.join(pyodideDir, 'pyodide.mjs')).href);
  const pyodide = await loadPyodide({
    indexURL: `${pyodideDir}${path.sep}`,
    _makeSnapshot: true,
    // A worker's name of the program; under Node it would be this build's script path.
    _sysExecutable: './this.program',
    args: [],
    stdout: () => {},
    stderr: () => {},
  });
  return pyodide.makeMemorySnapshot();
}
