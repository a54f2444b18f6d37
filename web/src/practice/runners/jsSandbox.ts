// Runs candidate JavaScript as the body of a function that gets a console and an assert of its
// own. Only the JavaScript runner's worker calls this: never the page.
import { errorText } from '../../bridge';
import type { RunOutput } from './types';

// How console arguments and a returned value read in the output.
export function describeValue(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value === undefined) return 'undefined';
  if (typeof value === 'symbol' || typeof value === 'function') return String(value);
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // BigInts and circular structures have no JSON; their text it is.
  }
  return String(value);
}

function isThenable(value: unknown): value is PromiseLike<unknown> {
  return (typeof value === 'object' || typeof value === 'function') && value !== null && typeof (value as { then?: unknown }).then === 'function';
}

export async function runInSandbox(code: string): Promise<RunOutput> {
  const stdout: string[] = [];
  const stderr: string[] = [];
  const line = (args: unknown[]) => args.map(describeValue).join(' ');
  const sandboxConsole = {
    log: (...args: unknown[]) => void stdout.push(line(args)),
    info: (...args: unknown[]) => void stdout.push(line(args)),
    warn: (...args: unknown[]) => void stdout.push(`[warn] ${line(args)}`),
    error: (...args: unknown[]) => void stderr.push(line(args)),
  };
  const assert = (condition: unknown, message?: unknown) => {
    if (!condition) throw new Error(message === undefined || message === '' ? 'Assertion failed' : String(message));
  };
  try {
    const body = new Function('console', 'assert', code) as (c: typeof sandboxConsole, a: typeof assert) => unknown;
    let value = body(sandboxConsole, assert);
    // A promise would otherwise print as "{}": its value is what the code meant to show.
    if (isThenable(value)) value = await value;
    if (value !== undefined) stdout.push(describeValue(value));
    return { ok: stderr.length === 0, stdout: stdout.join('\n'), stderr: stderr.join('\n') };
  } catch (error) {
    // An Error with its stack (its own text first when the stack does not carry it); anything
    // else thrown as a value reads.
    stderr.push(error instanceof Error ? errorText(error, { stack: true }) : describeValue(error));
    return { ok: false, stdout: stdout.join('\n'), stderr: stderr.join('\n') };
  }
}
