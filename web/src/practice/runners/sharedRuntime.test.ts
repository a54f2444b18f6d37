// The stand-in for a runtime's fetches and its instantiation while it loads with what the
// service page shares.
import { describe, expect, it, vi } from 'vitest';
import { takeSharedRuntime } from './sharedRuntime';

const BASE = 'tavelin://localhost/vendor/pyodide/1/';
// The smallest module that does something: (func (export "answer") (result i32) i32.const 42).
const ANSWER = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 127, 3, 2, 1, 0, 7, 10, 1, 6, 97, 110, 115, 119, 101, 114, 0, 0, 10, 6, 1, 4, 0, 65, 42, 11,
]);

describe('takeSharedRuntime', () => {
  it('answers the shared files once and the WebAssembly file with the module, leaves other fetches alone, and puts all back', async () => {
    const own = vi.fn(async () => new Response('from the network'));
    const scope = { fetch: own as typeof fetch };
    const ownInstantiate = WebAssembly.instantiateStreaming;
    const module = await WebAssembly.compile(ANSWER);
    const restore = takeSharedRuntime(BASE, { module, files: { 'python_stdlib.zip': new Uint8Array([1, 2]).buffer } }, scope);

    expect([...new Uint8Array(await (await scope.fetch(`${BASE}python_stdlib.zip`)).arrayBuffer())]).toEqual([1, 2]);
    const wasm = await scope.fetch(`${BASE}pyodide.asm.wasm`);
    expect(wasm.headers.get('content-type')).toBe('application/wasm');
    const made = await WebAssembly.instantiateStreaming(wasm, {});
    expect(made.module).toBe(module);
    expect((made.instance.exports.answer as () => number)()).toBe(42);
    expect(own).not.toHaveBeenCalled();

    for (const url of [`${BASE}python_stdlib.zip`, `${BASE}pyodide-lock.json`, 'tavelin://localhost/other/python_stdlib.zip']) {
      expect(await (await scope.fetch(new Request(url))).text()).toBe('from the network');
    }
    expect(own).toHaveBeenCalledTimes(3);
    restore();
    expect(scope.fetch).toBe(own);
    expect(WebAssembly.instantiateStreaming).toBe(ownInstantiate);
  });
});
