// Runs one of the interface's own TypeScript modules inside a page of the real program: the
// source is transpiled here and sent with the script, so the test exercises exactly that code
// in the web view, over the real bridge.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const require = createRequire(path.join(ROOT, 'web/package.json'));
const ts = require('typescript');

// The bridge's `invoke`, `errorText` and `abortError` as the module imports them, over the page's
// bridge.
const BRIDGE_SHIM = `
const errorText = (r) => typeof r === 'string' ? r : (r && typeof r.message === 'string') ? r.message : String(r);
const invoke = (cmd, args = {}) => window.__TAVELIN__.invoke(cmd, args).catch((r) => { throw errorText(r); });
const abortError = (message = 'The operation was aborted.') => new DOMException(message, 'AbortError');
`;

// The module's source as plain script text: its imports of the bridge replaced by the shim, its
// exports turned into local declarations.
export function pageModule(relativePath) {
  const source = readFileSync(path.join(ROOT, relativePath), 'utf8');
  const js = ts.transpileModule(source, {
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext },
  }).outputText;
  const body = js
    .replace(/^import .* from '\.\/(client|errors|index)';$/gm, '')
    .replace(/^export \{\};?$/gm, '')
    .replace(/^export /gm, '');
  if (/^import /m.test(body)) throw new Error(`${relativePath} imports more than the bridge`);
  return BRIDGE_SHIM + body;
}

// Runs `fn` (the text of an async function) in the current window with `module` in scope and
// `args` as its arguments; resolves with {ok, value} or {ok: false, name, message, type}.
export function runInPage(session, module, fn, args = [], timeoutMs = 20_000) {
  const script = `
const done = arguments[arguments.length - 1];
const args = Array.prototype.slice.call(arguments, 0, -1);
${module}
(${fn})(...args).then(
  (value) => done({ ok: true, value: value === undefined ? null : value }),
  (e) => done({ ok: false, name: e && e.name, message: String((e && e.message) || e), type: e && e.constructor && e.constructor.name }),
);`;
  return session.executeAsync(script, args, timeoutMs);
}
