// A fetch-compatible function over the program's `http` plugin: the request is made by the native
// side (so the page's own network policy can stay closed), the answer comes back as a standard
// Response whose body streams in pieces. Network failures reject with a TypeError carrying the
// client's text, an aborted signal with its reason (an AbortError by default), as fetch does.
import { invoke } from './client';
import { abortError, errorText } from './errors';
import type { HttpHead, HttpHeader } from './commands';

// Request bodies cross the bridge as bytes (the bridge carries a Uint8Array apart from the call's text).
function bodyArgument(bytes: Uint8Array | null): Uint8Array | null {
  return bytes && bytes.length > 0 ? bytes : null;
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? abortError();
}

// Settles with `work`, or rejects with the signal's reason as soon as it is aborted.
function unlessAborted<T>(work: Promise<T>, signal: AbortSignal | null): Promise<T> {
  if (!signal) return work;
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(abortReason(signal));
    if (signal.aborted) return onAbort();
    signal.addEventListener('abort', onAbort, { once: true });
    work.then(
      (value) => {
        signal.removeEventListener('abort', onAbort);
        resolve(value);
      },
      (reason: unknown) => {
        signal.removeEventListener('abort', onAbort);
        reject(reason);
      },
    );
  });
}

const NULL_BODY_STATUS = new Set([101, 103, 204, 205, 304]);

export async function httpFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const request = new Request(input, init);
  const signal = init?.signal ?? (input instanceof Request ? input.signal : null);
  if (signal?.aborted) throw abortReason(signal);

  const method = request.method;
  const bytes = method === 'GET' || method === 'HEAD' ? null : new Uint8Array(await request.arrayBuffer());
  const headers: HttpHeader[] = [];
  request.headers.forEach((value, name) => headers.push([name, value]));

  let rid: number;
  try {
    rid = await invoke('plugin:http|fetch', { method, url: request.url, headers, body: bodyArgument(bytes) });
  } catch (reason) {
    throw new TypeError(errorText(reason));
  }

  let open = true;
  const end = () => {
    if (!open) return;
    open = false;
    signal?.removeEventListener('abort', onAbort);
    invoke('plugin:http|fetch_cancel', { rid }).catch(() => undefined);
  };
  let controller: ReadableStreamDefaultController<Uint8Array> | null = null;
  const onAbort = () => {
    const wasOpen = open;
    end();
    if (wasOpen && controller && signal) {
      try {
        controller.error(abortReason(signal));
      } catch {
        // already closed
      }
    }
  };
  signal?.addEventListener('abort', onAbort, { once: true });

  const failure = (reason: unknown) => (signal?.aborted ? abortReason(signal) : new TypeError(errorText(reason)));

  let head: HttpHead;
  try {
    head = await unlessAborted(invoke('plugin:http|fetch_send', { rid }), signal);
  } catch (reason) {
    end();
    throw failure(reason);
  }
  const finish = () => {
    // The request is complete on the native side: nothing to cancel.
    open = false;
    signal?.removeEventListener('abort', onAbort);
  };
  if (head.done) finish();

  const body = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
      if (head.body.length > 0) c.enqueue(head.body);
      if (head.done) c.close();
    },
    async pull(c) {
      if (!open) return;
      try {
        const piece = await unlessAborted(invoke('plugin:http|fetch_read_body', { rid }), signal);
        if (piece.data.length > 0) c.enqueue(piece.data);
        if (piece.done) {
          finish();
          c.close();
        }
      } catch (reason) {
        end();
        c.error(failure(reason));
      }
    },
    cancel() {
      end();
    },
  });

  const nullBody = method === 'HEAD' || NULL_BODY_STATUS.has(head.status);
  let response: Response;
  try {
    response = new Response(nullBody ? null : body, {
      status: head.status,
      statusText: head.statusText,
      headers: head.headers,
    });
  } catch (reason) {
    end();
    throw new TypeError(errorText(reason));
  }
  if (nullBody) end();
  Object.defineProperty(response, 'url', { value: head.url });
  return response;
}
