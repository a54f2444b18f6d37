// probe (temporary)
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from './lib/test.mjs';
import { startTavelin } from './lib/webdriver.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
function builtModule(source) {
  const manifest = JSON.parse(readFileSync(path.join(ROOT, 'web/dist/.vite/manifest.json'), 'utf8'));
  return `/${manifest[source].file}`;
}
const RUNNERS = builtModule('src/practice/workbench/standalone.tsx');

function inPage(s, fn, args = [], timeoutMs = 60_000) {
  return s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const [modulePath, ...rest] = Array.prototype.slice.call(arguments, 0, -1);
     import(modulePath).then((m) => (${fn})(m, ...rest)).then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String((e && e.stack) || e) }));`,
    [RUNNERS, ...args],
    timeoutMs,
  );
}

describe('probe', () => {
  let run;
  let s;
  before(async () => {
    run = await startTavelin({ profile: 'runners-probe' });
    s = run.session;
    await s.switchToLabel('dashboard');
  });
  after(async () => run?.stop());

  test('probe', async () => {
    const js = await inPage(s, `async (m) => m.runJavaScript("console.log([typeof webkit, typeof document, typeof localStorage, typeof __TAVELIN__].join()); return fetch('/index.html').then(() => 'fetched', (e) => 'refused ' + e)")`);
    console.log('JS', JSON.stringify(js));
    const py = await inPage(s, `async (m) => { const t = performance.now(); const a = await m.runPython("import js\\nprint(hasattr(js, 'webkit'), hasattr(js, 'document'), hasattr(js, 'localStorage'))\\nx = 1"); const b = await m.runPython("print(x)"); return [a, b, performance.now() - t]; }`, [], 120_000);
    console.log('PY', JSON.stringify(py));
    const sql = await inPage(s, `async (m) => { const t = performance.now(); const a = await m.runSql("SELECT country, count(*) AS n FROM users GROUP BY 1 ORDER BY 2 DESC;"); const b = await m.runSql("SELECT 1"); return [a, b, performance.now() - t]; }`, [], 120_000);
    console.log('SQL', JSON.stringify(sql));
    assert.ok(true);
  });
});
