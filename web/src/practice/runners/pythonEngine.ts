// Runs candidate Python in a loaded interpreter. The Python runner's worker calls this; tests
// call it with the same interpreter under Node.
import type { PyodideInterface } from 'pyodide';
import type { RunOutput } from './types';

// Text written to one stream, handed back line by line with each line ended.
class Capture {
  private readonly decoder = new TextDecoder();
  private text = '';

  write = (bytes: Uint8Array): number => {
    this.text += this.decoder.decode(bytes, { stream: true });
    return bytes.length;
  };

  take(): string {
    const text = this.text + this.decoder.decode();
    this.text = '';
    return text === '' || text.endsWith('\n') ? text : `${text}\n`;
  }
}

// The interpreter's own frames that lead to the candidate's code: a traceback reads from the
// first frame of that code ("<exec>") when there is one.
export function candidateTraceback(message: string): string {
  const lines = message.split('\n');
  const header = lines.findIndex((line) => line.startsWith('Traceback (most recent call last):'));
  const own = lines.findIndex((line) => line.startsWith('  File "<exec>"'));
  if (header < 0 || own <= header + 1) return message;
  return [...lines.slice(0, header + 1), ...lines.slice(own)].join('\n');
}

// A dictionary of globals, as the interpreter takes it.
type PyGlobals = NonNullable<NonNullable<Parameters<PyodideInterface['runPythonAsync']>[1]>['globals']>;
type PyDict = PyGlobals & { set(key: string, value: unknown): void };

export interface PythonSandbox {
  run(code: string): Promise<RunOutput>;
}

// Each run gets a dictionary of globals of its own, so nothing one run defines is seen by the
// next (imported modules and files stay, as in any interpreter).
export function pythonSandbox(pyodide: PyodideInterface): PythonSandbox {
  const stdout = new Capture();
  const stderr = new Capture();
  pyodide.setStdout({ write: stdout.write });
  pyodide.setStderr({ write: stderr.write });
  const newGlobals = pyodide.globals.get('dict') as () => PyDict;
  // An interpreter started from a snapshot holds the random generator's state of the one the
  // snapshot was made of: every run would draw the same numbers. It is seeded afresh here.
  pyodide.runPython('import random\nrandom.seed()', { globals: newGlobals() });
  const flush = pyodide.runPython('import sys\ndef _flush():\n    sys.stdout.flush()\n    sys.stderr.flush()\n_flush', {
    globals: newGlobals(),
  }) as () => void;
  let queue: Promise<unknown> = Promise.resolve();

  const runOne = async (code: string): Promise<RunOutput> => {
    const globals = newGlobals();
    globals.set('__name__', '__main__');
    let failure: string | null = null;
    try {
      await pyodide.runPythonAsync(code, { globals });
    } catch (error) {
      failure = candidateTraceback(error instanceof Error ? error.message : String(error));
    } finally {
      try {
        flush();
      } catch {
        // A candidate who closed sys.stdout has nothing more to show.
      }
      globals.destroy();
    }
    const out = stdout.take();
    const err = stderr.take();
    if (failure === null) return { ok: true, stdout: out, stderr: err };
    return { ok: false, stdout: out, stderr: err + failure };
  };

  return {
    // One run at a time: output is captured per interpreter, not per run.
    run(code) {
      const next = queue.then(() => runOne(code));
      queue = next.catch(() => undefined);
      return next;
    },
  };
}
