// A worker of the Python or SQL runner takes what the service page shares (the compiled
// WebAssembly module, files of the runtime's folder) instead of fetching and compiling it again:
// while the runtime loads, its fetches of those files and its instantiation of the module are
// answered from them. The runtimes fetch with the global `fetch` and instantiate with
// `WebAssembly.instantiateStreaming`, which is all this has to stand in for.
import type { SharedRuntime } from './types';

interface Scope {
  fetch: typeof fetch;
}

function urlOf(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  return input instanceof URL ? input.href : input.url;
}

// Stands in for the runtime's fetches under `baseUrl` and its instantiation; the returned
// function puts the scope's own back. Each shared file is handed out once.
export function takeSharedRuntime(baseUrl: string, shared: SharedRuntime, scope: Scope = globalThis): () => void {
  const ownFetch = scope.fetch;
  const ownInstantiate = WebAssembly.instantiateStreaming;
  const files = new Map(Object.entries(shared.files ?? {}));
  const { module } = shared;
  scope.fetch = (input, init) => {
    const url = urlOf(input);
    const name = url.startsWith(baseUrl) ? url.slice(baseUrl.length) : '';
    const bytes = files.get(name);
    if (bytes) {
      files.delete(name);
      return Promise.resolve(new Response(bytes, { status: 200 }));
    }
    // The module stands in for the WebAssembly file: its bytes are never read.
    if (module && name.endsWith('.wasm')) {
      return Promise.resolve(new Response(new ArrayBuffer(0), { status: 200, headers: { 'Content-Type': 'application/wasm' } }));
    }
    return ownFetch.call(globalThis, input, init);
  };
  if (module) {
    WebAssembly.instantiateStreaming = async (_source, imports) => ({
      module,
      instance: await WebAssembly.instantiate(module, imports),
    });
  }
  return () => {
    scope.fetch = ownFetch;
    WebAssembly.instantiateStreaming = ownInstantiate;
  };
}
