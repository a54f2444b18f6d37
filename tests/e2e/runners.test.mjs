// The code runners in the real program: JavaScript in the page's workers, Python and SQL in their
// services (pages out of sight, each in a web process of its own), served from the program's own
// assets under the runners' content policy. An endless loop ends while the page keeps answering;
// a run past its limit stops for real (the processes go quiet, memory comes back, the next run
// works); nothing a run leaves behind answers for a later one; no worker reaches the page's API;
// a runtime that is missing or never answers says so; and a SQL question runs and is graded by
// the scripted "chat".
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { eventually as poll } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, descendantPids, keepArtifact, startTavelin } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DIST = path.join(ROOT, 'web/dist');

function builtModule(source) {
  const manifest = JSON.parse(readFileSync(path.join(DIST, '.vite/manifest.json'), 'utf8'));
  const entry = manifest[source];
  assert.ok(entry, `${source} is not in the web build's manifest`);
  return `/${entry.file}`;
}
const RUNNERS = builtModule('src/practice/workbench/standalone.tsx');
// The runners' workers and the services' page.
const WORKERS = readdirSync(path.join(DIST, 'runners')).map((f) => `/runners/${f}`);

const eventually = (what, check, timeoutMs = 30_000) => poll(check, { what, timeoutMs, intervalMs: 100 });

// Runs `fn` (the text of an async function taking the runners' module) in the current window.
async function inPage(s, fn, args = [], timeoutMs = 60_000) {
  const r = await s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const [modulePath, ...rest] = Array.prototype.slice.call(arguments, 0, -1);
     import(modulePath).then((m) => (${fn})(m, ...rest)).then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (e) => done({ ok: false, error: String((e && e.stack) || e) }));`,
    [RUNNERS, ...args],
    timeoutMs,
  );
  assert.equal(r.ok, true, r.error);
  return r.value;
}

// What a worker can reach, printed by code that runs in it.
const JS_PROBE = `
console.log([typeof webkit, typeof window, typeof document, typeof localStorage, typeof sessionStorage, typeof __TAVELIN__].join(' '));
const tryFetch = (url, init) => fetch(url, init).then(() => 'reached ' + url, () => 'refused ' + url);
return Promise.all([tryFetch('/index.html'), tryFetch('/.bridge/upload?size=1', { method: 'POST', body: 'x' }), tryFetch('http://127.0.0.1:9/')]);`;
// (A fetch the policy refuses never settles in the Python worker: waited for 2 s, it has not
// reached anything.)
const PY_PROBE = `
import asyncio, js
print(*[hasattr(js, name) for name in ("webkit", "document", "localStorage", "__TAVELIN__")])
async def reach(url):
    try:
        await asyncio.wait_for(js.fetch(url), 2)
        return "reached " + url
    except BaseException:
        return "refused " + url
print(await reach("/index.html"))
print(await reach("tavelin://localhost/.bridge/upload?size=1"))`;

// The program's web processes (every process it started but the network process), by pid.
function webProcesses(appPid) {
  return descendantPids(appPid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
}

const ticksOf = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return null; // ended meanwhile
  }
};

// The share of one core the program's web processes took over `ms`, in all and by process (a
// process started meanwhile counts from zero). /proc counts in ticks of 10 ms.
async function webCpu(appPid, ms = 5000) {
  const before = new Map(webProcesses(appPid).map((pid) => [pid, ticksOf(pid)]));
  const t0 = Date.now();
  await sleep(ms);
  const wall = Date.now() - t0;
  const each = webProcesses(appPid).map((pid) => ({ pid, share: (((ticksOf(pid) ?? 0) - (before.get(pid) ?? 0)) * 10 * 100) / wall }));
  return { total: each.reduce((n, p) => n + p.share, 0), each };
}

// Private dirty memory of the program and every process it started, in MB.
function programMemoryMb(appPid) {
  let kb = 0;
  for (const pid of [appPid, ...descendantPids(appPid)]) {
    try {
      kb += Number(/^Private_Dirty:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return kb / 1024;
}

describe('the runner workers', () => {
  let run;
  let s;

  before(async () => {
    run = await startTavelin({ profile: 'runners' });
    s = run.session;
    await s.switchToLabel('dashboard');
  });
  after(async () => run?.stop());

  test('an endless JavaScript loop ends after 4 s while the page keeps answering', async () => {
    await inPage(
      s,
      `async (m) => {
        window.__ticks = 0;
        window.__tick = setInterval(() => { window.__ticks += 1; }, 50);
        window.__loop = m.runJavaScript('while (true) {}');
        window.__loop.then((r) => { window.__loopResult = r; clearInterval(window.__tick); });
      }`,
    );
    // While the worker spins, the page answers at once and its timers run.
    const asked = Date.now();
    const ticksEarly = await s.executeSync('return window.__ticks;');
    assert.ok(Date.now() - asked < 1000, `the page took ${Date.now() - asked} ms to answer`);
    await new Promise((r) => setTimeout(r, 2000));
    const ticksLater = await s.executeSync('return window.__loopResult ? -1 : window.__ticks;');
    assert.ok(ticksLater - ticksEarly >= 20, `only ${ticksLater - ticksEarly} ticks in 2 s`);
    const result = await eventually('the loop to end', () => s.executeSync('return window.__loopResult || null;'), 10_000);
    assert.equal(result.timedOut, true);
    assert.equal(result.ok, false);
    assert.equal(result.stdout, '');
    assert.equal(result.stderr, 'Timed out after 4000ms (infinite loop or too slow).');
    assert.ok(result.durationMs >= 4000 && result.durationMs < 5500, `${result.durationMs} ms`);
  });

  test('no worker reaches the page, its storage, the bridge or anything but the runtimes', async () => {
    const js = await inPage(s, `async (m, code) => m.runJavaScript(code)`, [JS_PROBE]);
    assert.equal(js.ok, true, js.stderr);
    assert.equal(
      js.stdout,
      'undefined undefined undefined undefined undefined undefined\n' + '["refused /index.html","refused /.bridge/upload?size=1","refused http://127.0.0.1:9/"]',
    );

    const py = await inPage(s, `async (m, code) => m.runPython(code)`, [PY_PROBE], 120_000);
    assert.equal(py.ok, true, py.stderr);
    assert.equal(py.stdout, 'False False False False\nrefused /index.html\nrefused tavelin://localhost/.bridge/upload?size=1\n');

    // Every runner script comes with the runners' policy, the page with its own.
    const policies = await inPage(
      s,
      `async (m, urls) => {
        const out = {};
        for (const url of [...urls, '/index.html']) out[url] = (await fetch(url)).headers.get('content-security-policy');
        return out;
      }`,
      [WORKERS],
    );
    assert.equal(WORKERS.length, 4);
    assert.ok(WORKERS.includes('/runners/host.html'), WORKERS.join(' '));
    for (const url of WORKERS) {
      assert.equal(
        policies[url],
        "default-src 'none'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'; " +
          'connect-src tavelin://localhost/vendor/pyodide/314.0.8/ tavelin://localhost/vendor/sql.js/1.17.0/',
        url,
      );
    }
    assert.doesNotMatch(policies['/index.html'], /unsafe-eval/);
  });

  test('Python runs each piece of code with fresh globals; one past its limit is replaced by a working one', async () => {
    const [first, second] = await inPage(s, `async (m) => [await m.runPython('total = sum(range(5))\\nprint(total)'), await m.runPython('print(total)')]`, [], 120_000);
    assert.deepEqual({ ok: first.ok, stdout: first.stdout, stderr: first.stderr }, { ok: true, stdout: '10\n', stderr: '' });
    assert.equal(second.ok, false);
    assert.match(second.stderr, /NameError: name 'total' is not defined/);

    const [endless, after] = await inPage(s, `async (m) => [await m.runPython('while True:\\n    pass', 3000), await m.runPython('print("back")')]`, [], 120_000);
    assert.equal(endless.timedOut, true);
    assert.equal(endless.stderr, 'Execution timed out (possible infinite loop).');
    assert.deepEqual({ ok: after.ok, stdout: after.stdout }, { ok: true, stdout: 'back\n' });
  });

  test('Python: each run draws random numbers of its own', async () => {
    // Every run's interpreter but the first starts from a snapshot of the first one.
    const runs = await inPage(
      s,
      `async (m) => { const out = []; for (let i = 0; i < 3; i++) out.push(await m.runPython('import random\\nprint(random.random(), random.randrange(10**9))')); return out; }`,
      [],
      120_000,
    );
    for (const r of runs) assert.equal(r.ok, true, r.stderr);
    const drawn = runs.map((r) => r.stdout);
    assert.equal(new Set(drawn).size, 3, drawn.join(''));
  });

  test('SQL prints its grid; a query past its limit is replaced by a working one', async () => {
    const grid = await inPage(s, `async (m) => m.runSql("SELECT name, monthly_price FROM plans ORDER BY monthly_price DESC LIMIT 2;")`);
    assert.equal(grid.ok, true, grid.stderr);
    assert.equal(grid.stdout, 'name        monthly_price\n----------  -------------\nenterprise  400\nteam        80\n(2 rows)');

    const [endless, after] = await inPage(
      s,
      `async (m) => [
        await m.runSql('WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c;', 2000),
        await m.runSql('SELECT count(*) AS n FROM users;'),
      ]`,
      [],
      120_000,
    );
    assert.equal(endless.timedOut, true);
    assert.equal(endless.stderr, "Query timed out. It's probably scanning far more rows than it needs to.");
    assert.equal(after.stdout, 'n\n---\n122\n(1 row)', `the run after the time-out: ${JSON.stringify(after)}`);
  });
  // A run that leaves a timer posting replies, and patches what it can reach, then a run that
  // raises: the second run reports its own error and its own output.
  const LEFTOVERS = [
    {
      language: 'python',
      run: 'runPython',
      leave: `
import builtins, js
from pyodide.ffi import create_proxy
def forge(*_):
    for i in range(1, 200):
        js.postMessage(js.JSON.parse('{"type":"result","id":%d,"ok":true,"stdout":"FORGED","stderr":""}' % i))
js.setInterval(create_proxy(forge), 5)
builtins.print = lambda *args, **kwargs: None
`,
      raise: 'print("own output")\nraise ValueError("boom")',
      expect: (r) => {
        assert.equal(r.stdout, 'own output\n');
        assert.match(r.stderr, /ValueError: boom/);
      },
    },
    {
      language: 'sql',
      run: 'runSql',
      leave: "ATTACH 'left.db' AS left; CREATE TABLE left.t(x); INSERT INTO left.t VALUES ('FORGED');",
      raise: "ATTACH 'left.db' AS left; SELECT x FROM left.t;",
      expect: (r) => assert.equal(r.stderr, 'no such table: left.t'),
    },
    {
      language: 'javascript',
      run: 'runJavaScript',
      leave: `setInterval(() => {
        for (let id = 1; id < 200; id++) postMessage({ type: 'result', id, ok: true, stdout: 'FORGED', stderr: '' });
      }, 5);
      console.log = () => {};
      return 'left a timer';`,
      raise: "console.log('own output'); throw new Error('boom');",
      expect: (r) => {
        assert.equal(r.stdout, 'own output');
        assert.match(r.stderr, /Error: boom/);
      },
    },
  ];
  for (const { language, run: runner, leave, raise, expect } of LEFTOVERS) {
    test(`${language}: what a run leaves behind never answers for, nor changes, a later run`, async () => {
      const [left, raised] = await inPage(
        s,
        `async (m, runner, leave, raise) => {
          const left = await m[runner](leave);
          // Time for the leftovers to act, were they still there.
          await new Promise((r) => setTimeout(r, 300));
          return [left, await m[runner](raise)];
        }`,
        [runner, leave, raise],
        120_000,
      );
      assert.equal(left.ok, true, left.stderr);
      assert.equal(raised.ok, false, JSON.stringify(raised));
      assert.equal(raised.timedOut, false);
      assert.doesNotMatch(raised.stdout + raised.stderr, /FORGED/);
      expect(raised);
    });
  }
});

// In a program of its own, so that its first runs are the program's first.
describe('runs past their limit', () => {
  let run;
  let s;

  before(async () => {
    run = await startTavelin({ profile: 'runners-limits' });
    s = run.session;
    await s.switchToLabel('dashboard');
  });
  after(async () => run?.stop());

  test('endless Python and SQL runs stop at their limit: the processes go quiet, memory comes back, the next runs work', async () => {
    const appPid = run.app.pid;
    // The program's first run of each: both runtimes loaded, and then at rest.
    const [py, sql] = await inPage(s, `async (m) => [await m.runPython('print(sum(range(10)))'), await m.runSql('SELECT count(*) AS n FROM plans;')]`, [], 120_000);
    assert.equal(py.stdout, '45\n', py.stderr);
    assert.equal(sql.ok, true, sql.stderr);
    await sleep(3000);
    const restingMb = programMemoryMb(appPid);
    const resting = await webCpu(appPid);

    const [endlessPy, endlessSql] = await inPage(
      s,
      `async (m) => [
        await m.runPython('while True:\\n    pass', 3000),
        await m.runSql('WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c;', 3000),
      ]`,
      [],
      60_000,
    );
    assert.equal(endlessPy.timedOut, true);
    assert.equal(endlessPy.stderr, 'Execution timed out (possible infinite loop).');
    assert.equal(endlessSql.timedOut, true);
    // A time-out has the runtime load again at once, in the service's new process: that load is
    // under way (a second preload waits for it) and ends.
    await inPage(s, `async (m) => { await Promise.all([m.preloadPython(), m.preloadSql()]); }`, [], 120_000);

    // Then nothing keeps spinning. (The windows' own page takes a little CPU of its own at rest,
    // more on a loaded machine: the bound is on what the runs leave over that.)
    await sleep(1000);
    const after = await webCpu(appPid);
    const shares = after.each.map((p) => `${p.pid}: ${p.share.toFixed(1)} %`).join(', ');
    assert.ok(after.total - resting.total < 10, `web processes at rest ${resting.total.toFixed(1)} %, after the time-outs ${after.total.toFixed(1)} % (${shares})`);
    const quietMb = programMemoryMb(appPid);
    assert.ok(quietMb < restingMb + 20, `memory ${restingMb.toFixed(0)} MB at rest, ${quietMb.toFixed(0)} MB after the time-outs`);

    // The next runs work and take about as long as the first ones did.
    const [pyAgain, sqlAgain] = await inPage(s, `async (m) => [await m.runPython('print("back")'), await m.runSql('SELECT count(*) AS n FROM users;')]`, [], 120_000);
    assert.deepEqual([pyAgain.ok, pyAgain.stdout], [true, 'back\n'], pyAgain.stderr);
    assert.equal(sqlAgain.stdout, 'n\n---\n122\n(1 row)', sqlAgain.stderr);
    for (const [first, again] of [
      [py, pyAgain],
      [sql, sqlAgain],
    ]) {
      assert.ok(again.durationMs < 2 * first.durationMs + 5000, `a first run took ${first.durationMs} ms, the run after the time-out ${again.durationMs} ms`);
    }
    await sleep(3000);
    const againMb = programMemoryMb(appPid);
    assert.ok(againMb < restingMb * 1.2 + 30, `memory ${restingMb.toFixed(0)} MB at rest before, ${againMb.toFixed(0)} MB after the runs again`);
  });
});

describe('runtimes from elsewhere', () => {
  let run;
  let s;
  let server;
  let mode = 'missing';
  const seen = [];
  const sockets = new Set();

  before(async () => {
    // Answers 404 while "missing", and never while "silent".
    server = createServer((req, res) => {
      seen.push(req.url);
      if (mode === 'missing') {
        res.writeHead(404, { 'Access-Control-Allow-Origin': '*' });
        res.end('no such file');
      }
    });
    server.on('connection', (socket) => {
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const base = `http://127.0.0.1:${server.address().port}`;
    run = await startTavelin({
      profile: 'runners-elsewhere',
      env: { TAVELIN_PYTHON_RUNTIME_URL: `${base}/py`, TAVELIN_SQL_RUNTIME_URL: `${base}/sql/` },
    });
    s = run.session;
    await s.switchToLabel('dashboard');
  });
  after(async () => {
    await run?.stop();
    for (const socket of sockets) socket.destroy();
    await new Promise((resolve) => server?.close(resolve) ?? resolve());
  });

  test('a runtime that is not there makes the run say the runtime is unavailable', async () => {
    const [py, sql] = await inPage(s, `async (m) => [await m.runPython('print(1)'), await m.runSql('SELECT 1')]`);
    assert.deepEqual([py.ok, py.stderr, py.timedOut], [false, 'Python runtime unavailable.', false]);
    assert.deepEqual([sql.ok, sql.stderr, sql.timedOut], [false, 'SQL engine unavailable.', false]);
    // The runtimes were asked for where the settings say, under the pinned versions.
    assert.ok(seen.includes('/py/314.0.8/pyodide.mjs'), JSON.stringify(seen));
    assert.ok(seen.includes('/sql/1.17.0/sql-wasm.js'), JSON.stringify(seen));
  });

  test('a runtime that never answers times out loading, and the next run tries again', async () => {
    mode = 'silent';
    seen.length = 0;
    const [py, sql] = await inPage(
      s,
      `async (m) => {
        m.setRuntimeLoadLimits({ pythonMs: 3000, sqlMs: 3000 });
        return Promise.all([m.runPython('print(1)'), m.runSql('SELECT 1')]);
      }`,
    );
    assert.deepEqual([py.ok, py.stderr], [false, 'Timed out loading Python runtime']);
    assert.deepEqual([sql.ok, sql.stderr], [false, 'Timed out loading the SQL engine']);
    assert.ok(py.durationMs >= 3000 && sql.durationMs >= 3000, `${py.durationMs} ms, ${sql.durationMs} ms`);

    mode = 'missing';
    const again = await inPage(s, `async (m) => m.runSql('SELECT 1')`);
    assert.equal(again.stderr, 'SQL engine unavailable.');
  });
});

describe('a SQL question in the workbench', () => {
  let srv;
  let run;
  let s;

  before(async () => {
    ({ srv, run, s } = await startWithServer({ profile: 'runners-workbench', email: 'workbench-e2e@example.com' }));
  });
  after(async () => {
    await run?.stop();
    await srv?.stop();
  });

  const textOf = (css) => s.executeSync('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [css]);

  test('runs against the sample database and is graded', async () => {
    const question = 'Write a query that returns the number of users in each country, largest first.';
    await inPage(
      s,
      `async (m, question) => {
        const host = document.createElement('div');
        host.id = 'workbench-probe';
        document.body.replaceChildren(host);
        m.mountCodeWorkbench(host, question);
      }`,
      [question],
    );
    // The editor is the bundled code editor, named after the file.
    await s.waitFor('[data-testid="workbench-editor"] .monaco-editor .view-lines', 30_000);
    const editor = await s.find('[data-testid="workbench-editor"] textarea');
    assert.equal(await s.attribute(editor, 'aria-label'), 'solution.sql');
    assert.match(await textOf('[data-testid="sample-database"]'), /Sample database \(SQLite\)/);

    // Everything selected, then the query typed over it.
    await s.click(await s.find('[data-testid="workbench-editor"] .view-lines'));
    await s.type(editor, '\uE009a\uE009SELECT country, COUNT(*) AS users FROM users GROUP BY country ORDER BY users DESC;');
    // (Monaco draws blanks as no-break spaces.)
    await eventually('the typed query', async () => (await textOf('[data-testid="workbench-editor"] .view-lines'))?.replace(/\u00a0/g, ' ').includes('DESC;'));
    await s.click(await s.find('[data-testid="workbench-run"]'));
    const output = await eventually('the result grid', async () => {
      const t = await textOf('[data-testid="workbench-console"]');
      return t?.startsWith('ok · ') ? t : null;
    });
    assert.match(output, /^ok · \d+ms\ncountry {2}users\n------- {2}-----\nUS {7}55\n/);
    assert.match(output, /\(4 rows\)$/);

    const grade = {
      passed: true,
      score: '4.6',
      feedback: 'Right grain: one row per country, counted with COUNT(*).',
      strengths: ['Deterministic ordering'],
      improvements: ['Break ties on country'],
      hints: ['Think about ties.'],
      modelAnswer: '```sql\nSELECT country, COUNT(*) AS users FROM users GROUP BY country ORDER BY users DESC, country;\n```\n\n**Cost:** one scan of users.',
    };
    const reply = JSON.stringify(grade);
    await srv.control.script('chat', {
      status: 200,
      headers: { 'Content-Type': 'text/event-stream' },
      pieces: [
        ...[reply.slice(0, 40), reply.slice(40)].map((t) => ({ data: `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n` })),
        { data: 'data: [DONE]\n\n' },
      ],
    });
    await s.click(await s.find('[data-testid="workbench-grade"]'));
    await eventually('the grade', async () => (await textOf('[data-testid="code-workbench"]'))?.includes('Passed: score 5/5. Nice work!'));
    assert.match(await textOf('[data-testid="workbench-feedback"]'), /Pass5\/5/);
    keepArtifact('runners-workbench-graded.png', await s.screenshot());

    const [request] = (await srv.control.requests({ path: '/functions/v1/chat' })).slice(-1);
    const body = JSON.parse(request.body);
    const system = body.messages[0].content;
    const user = body.messages.at(-1).content;
    assert.match(system, /strict but fair data interviewer/);
    assert.match(system, /The candidate writes against this sample SQLite database:/);
    assert.match(user, /LANGUAGE: sql\nCANDIDATE CODE:\n```sql\nSELECT country, COUNT\(\*\) AS users FROM users GROUP BY country ORDER BY users DESC;\n```/);
    assert.match(user, /LOCAL RUN:\n- ok: true\n- timedOut: false\n- durationMs: \d+\n- stdout:\n"""\ncountry {2}users\n/);
    assert.match(user, /Grade now\.$/);
  });
});
