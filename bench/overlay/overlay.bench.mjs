// The overlay bar's window mechanics in the real program, signed in against the local server,
// timed against the X server itself:
// - panel open: from a real X click on the panel toggle (the press as the X server hands it out)
//   to the X server's report that the window has the panel height (and back to the bar height);
// - control move: from the moment the page moves a control (a style change of the bar) to the
//   X server's report of the new input shape.
// X times come from an X client of the benchmark's own (x_watch); the move's start is the page's
// clock set against the system clock (whole milliseconds), on the same machine.
//   bench/overlay/run.sh [BUILD_DIR]     Environment: BENCH_ROUNDS (default 20).
import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually as poll } from '../../tests/e2e/lib/eventually.mjs';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { TAVELIN_BIN, startTavelin, windowGeometry, xdotool } from '../../tests/e2e/lib/webdriver.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 20);
const X_WATCH = process.env.OVERLAY_X_WATCH;
if (!TAVELIN_BIN || !X_WATCH) {
  console.error('TAVELIN_BIN or OVERLAY_X_WATCH is not set (run through bench/overlay/run.sh)');
  process.exit(2);
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
const fmt = (ms) => `${ms.toFixed(1)} ms`.padStart(9);
function line(name, xs) {
  console.log(`${name.padEnd(44)} median ${fmt(pct(xs, 50))}  p95 ${fmt(pct(xs, 95))}  max ${fmt(Math.max(...xs))}  (${xs.length} rounds)`);
}

const eventually = (fn, what, timeoutMs = 10_000) => poll(fn, { what, timeoutMs, intervalMs: 20 });

// The X server's view of one window: every input-shape and size change with its time (ms).
function watchWindow(id) {
  const child = spawn(X_WATCH, [String(id)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const events = [];
  let buffer = '';
  child.stdout.on('data', (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const text = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      const m = /^(\d+) (shape|size|press) (.*)$/.exec(text);
      if (m) events.push({ at: Number(m[1]) / 1000, kind: m[2], value: m[3] });
    }
  });
  return {
    events,
    // The first event of `kind` after `since` (ms) whose value passes `match`.
    async waitFor(kind, since, match, timeoutMs = 5_000) {
      return eventually(async () => events.find((e) => e.kind === kind && e.at >= since && match(e.value)), `${kind} change`, timeoutMs);
    },
    stop: () => child.kill(),
  };
}

const srv = await startServer();
const run = await startTavelin({ profile: 'bench-overlay', env: srv.appEnv });
let watch = null;
try {
  const s = run.session;
  await signIn(s, srv, 'bench@example.com');
  await s.switchToLabel('main');
  await s.waitFor('[data-testid="overlay-bar"]', 20_000).catch(async () => {
    await s.executeSync('location.reload(); return true;');
    await s.waitFor('[data-testid="overlay-bar"]', 20_000);
  });
  const out = await xdotool(['search', '--all', '--pid', String(run.app.pid), '--name', '^Tavelin - AI Assistant$']);
  const id = out.split('\n').find((l) => /^\d+$/.test(l));
  watch = watchWindow(id);
  await sleep(500);

  const frames = () => s.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 30)));');
  const screenPoint = async (css) => {
    await frames();
    const r = await s.executeSync('const b = document.querySelector(arguments[0]).getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2];', [css]);
    const g = await windowGeometry(id);
    return [String(Math.round(g.x + r[0])), String(Math.round(g.y + r[1]))];
  };
  // The page clock set against the system clock when it is read (the two may drift apart).
  await s.executeSync('window.__wall = (t) => t + (Date.now() - performance.now()); return true;');

  // Listening shows the panel toggle and opens the panel; the rounds start from the bar alone.
  const listenAt = Date.now();
  await xdotool(['mousemove', ...(await screenPoint('[data-testid="listen-toggle"]')), 'click', '1']);
  await eventually(() => s.executeSync('return !!document.querySelector(\'[data-testid="panel-toggle"]\');'), 'the panel toggle');
  await watch.waitFor('size', listenAt - 2, (v) => Number(v.split(' ')[1]) === 675);
  const closeAt = Date.now();
  await xdotool(['mousemove', ...(await screenPoint('[data-testid="panel-toggle"]')), 'click', '1']);
  await watch.waitFor('size', closeAt - 2, (v) => Number(v.split(' ')[1]) === 99);

  const open = [];
  const close = [];
  for (let i = 0; i < ROUNDS; i++) {
    for (const [target, into] of [
      [675, open],
      [99, close],
    ]) {
      const point = await screenPoint('[data-testid="panel-toggle"]');
      const since = Date.now();
      await xdotool(['mousemove', ...point, 'click', '1']);
      // The press as the X server delivered it, then the window at its new height.
      const press = await watch.waitFor('press', since - 2, (v) => v === '1');
      const sized = await watch.waitFor('size', press.at, (v) => Number(v.split(' ')[1]) === target);
      into.push(sized.at - press.at);
    }
  }

  // Control moves: the bar shifted sideways and back by its own style; the page reports it.
  const shift = [];
  for (let i = 0; i < ROUNDS * 2; i++) {
    const dx = i % 2 ? 0 : 40;
    const [t0, expected] = await s.executeSync(
      `const bar = document.querySelector('[data-testid="overlay-bar"]');
       bar.style.transform = arguments[0] ? 'translateX(' + arguments[0] + 'px)' : '';
       const t0 = window.__wall(performance.now());
       const b = bar.getBoundingClientRect();
       return [t0, [Math.round(b.left) - 2, Math.round(b.top) - 2, Math.round(b.width) + 4, Math.round(b.height) + 4].join(',')];`,
      [dx],
    );
    const shaped = await watch.waitFor('shape', t0 - 2, (v) => v.split(';').includes(expected));
    shift.push(shaped.at - t0);
    await sleep(50);
  }

  line('panel-open click -> window at 675 px', open);
  line('panel-close click -> window at 99 px', close);
  line('control move -> new input shape on X', shift);
} finally {
  watch?.stop();
  await run.stop();
  await srv.stop();
}
