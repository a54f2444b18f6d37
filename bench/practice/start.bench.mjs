// First sound of an interview: from the click on "Start practice" of an interview with prepared
// questions to the audio element reporting "playing" for its first question, in the real web view
// of the program. The local server answers "tts" at once with a short scripted WAV, so what is
// measured is our own time: the session screen, the question turn, the speech request through
// the program's HTTP plugin and back, the blob and the element's start. Each round opens the
// practice page afresh (the code it loads stays in the web process's cache after the first).
//
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 10).
import { loadavg } from 'node:os';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { toneWav } from '../../tests/e2e/lib/wav.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 10);
const ORIGIN = 'tavelin://localhost';
const EMAIL = 'bench-practice-start@example.com';
const TEMPLATE = {
  id: 'custom-m0000000-bench',
  title: 'Bench Interview',
  roleLevel: 'Backend Engineer',
  focusAreas: ['APIs'],
  customQuestions: ['Tell me about a migration you led.', 'Why do you want this role?'],
};

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/practice/run.sh)');
  process.exit(2);
}

const fmt = (ms) => `${ms.toFixed(0)} ms`.padStart(8);
const line = (name, xs, aim) =>
  console.log(`  ${name.padEnd(56)} median ${fmt(median(xs))}  min ${fmt(Math.min(...xs))}  max ${fmt(Math.max(...xs))}${aim ? `   (aim ${aim} ms)` : ''}`);

// Opens the interview's card, clicks "Start practice" and waits for the first "playing".
const START_SCRIPT = `
const [title, done] = arguments;
const playing = [];
const play = HTMLMediaElement.prototype.play;
HTMLMediaElement.prototype.play = function () {
  this.addEventListener('playing', () => playing.push(performance.now()), { once: true });
  return play.call(this);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (what, fn, ms = 15000) => {
  const deadline = performance.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (performance.now() > deadline) throw new Error('no ' + what);
    await sleep(5);
  }
};
const buttonIn = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim().includes(text));
(async () => {
  const card = await until('card', () => [...document.querySelectorAll('article')].find((a) => a.getAttribute('aria-label') === title));
  (await until('Details', () => buttonIn(card, 'Details'))).click();
  const start = await until('Start practice', () => buttonIn(card, 'Start practice'));
  await sleep(300);
  const t0 = performance.now();
  start.click();
  await until('sound', () => playing.length > 0, 10000);
  return playing[0] - t0;
})().then((ms) => done({ ms }), (e) => done({ error: String(e) }));`;

async function main() {
  console.log(
    `first sound after "Start practice"; load average ${loadavg()
      .map((l) => l.toFixed(1))
      .join(' ')}`,
  );
  const srv = await startServer();
  const run = await startTavelin({ profile: 'bench-practice-start', env: srv.appEnv });
  try {
    const s = run.session;
    await signIn(s, srv, EMAIL);
    await s.switchToLabel('dashboard');
    await srv.control.script('tts', { status: 200, headers: { 'Content-Type': 'audio/wav' }, bodyBase64: toneWav(0.4).toString('base64') });
    await s.executeSync('localStorage.setItem("interview_templates_v1", arguments[0]); return true;', [JSON.stringify([TEMPLATE])]);
    const times = [];
    for (let r = 0; r <= ROUNDS; r++) {
      await s.navigate(`${ORIGIN}/interview-practice`);
      const res = await s.executeAsync(START_SCRIPT, [TEMPLATE.title], 40_000);
      if (res.error) throw new Error(res.error);
      times.push(res.ms);
    }
    console.log('an interview of prepared questions ("tts" answered at once)');
    line('first round (the practice code loading)', [times[0]]);
    line('later rounds', times.slice(1), 400);
  } finally {
    await run.stop();
    await srv.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
