// What a failure reads as, and the failure of work stopped on purpose. Plain functions, no
// state: the code runners' workers use them too.

export interface ErrorTextOptions {
  // What a reason that is neither text nor an Error reads as; left out, its message or JSON text.
  otherwise?: string;
  // An Error read with its stack, its name and message first when the stack does not carry them
  // (JavaScriptCore's stacks hold only the frames): what a log or a failed run shows.
  stack?: boolean;
}

// The one text of a failure, wherever it comes from. Command failures already reject with a
// string; a thrown Error (a host that misbehaves, a failure inside the bridge itself, any other
// code) is reduced to its message. Anything else reads as `otherwise` when the caller gives one
// (a text alone is short for that), else as its message or JSON text.
export function errorText(reason: unknown, options: string | ErrorTextOptions = {}): string {
  const { otherwise, stack = false } = typeof options === 'string' ? { otherwise: options } : options;
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return stack ? withStack(reason) : reason.message;
  if (otherwise !== undefined) return otherwise;
  if (reason && typeof reason === 'object' && 'message' in reason) {
    const m = (reason as { message: unknown }).message;
    if (typeof m === 'string') return m;
  }
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

function withStack(error: Error): string {
  const text = `${error.name}: ${error.message}`;
  const stack = typeof error.stack === 'string' ? error.stack.trim() : '';
  if (!stack) return text;
  return stack.includes(error.message) ? stack : `${text}\n${stack}`;
}

// Work stopped on purpose: an aborted signal's default reason, fetch's rejection, and what this
// program throws when it stops something itself (`abortError`) all carry the name "AbortError".
export function isAbortError(reason: unknown): boolean {
  return typeof reason === 'object' && reason !== null && (reason as { name?: unknown }).name === 'AbortError';
}

export function abortError(message = 'The operation was aborted.'): DOMException {
  return new DOMException(message, 'AbortError');
}
