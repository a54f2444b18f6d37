// Speech playback in the real web view of the program.
//
// Speech text: a model answer of about 20 KB (headings, lists, bold, code, a table, links) is
// turned into speech text (`markdownToSpeech`) and cut into chunks with the lead split, as the
// read-aloud button does; and its speech text is fed in 400 streamed pieces through the queue a
// streamed question uses. Each figure is the time of one whole pass, measured over a batch of
// passes (the page's clock is coarsened to about 1 ms).
//
// First sound: a question streams; its first piece holds the first sentence. The local server
// answers "tts" at once with a short scripted WAV. Measured from handing that piece to the queue
// until the audio element reports "playing": the chunking, the request through the program's
// HTTP plugin and back, the blob and the element's start. The server answers at once, so all
// of it is our own time. The first question of a page is reported apart from the later ones.
//
// Environment: TAVELIN_BIN (set by the harness), BENCH_ROUNDS (default 10), BENCH_BATCH (20).
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../../tests/e2e/lib/server.mjs';
import { signIn } from '../../tests/e2e/lib/signIn.mjs';
import { toneWav } from '../../tests/e2e/lib/wav.mjs';
import { TAVELIN_BIN, startTavelin } from '../../tests/e2e/lib/webdriver.mjs';
import { median } from '../lib/stats.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 10);
const BATCH = Number(process.env.BENCH_BATCH ?? 20);
const EMAIL = 'bench-speech@example.com';
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

if (!TAVELIN_BIN) {
  console.error('TAVELIN_BIN is not set (run through bench/practice/run.sh)');
  process.exit(2);
}

const fmt = (ms) => `${ms.toFixed(2)} ms`.padStart(10);
const line = (name, xs) => console.log(`  ${name.padEnd(56)} median ${fmt(median(xs))}  min ${fmt(Math.min(...xs))}  max ${fmt(Math.max(...xs))}`);

const modulePath = () => {
  const manifest = JSON.parse(readFileSync(path.join(ROOT, 'web/dist/.vite/manifest.json'), 'utf8'));
  return `/${manifest['src/practice/standalone.tsx'].file}`;
};

// A model answer of about `bytes` characters.
function answer(bytes) {
  const section = (i) =>
    [
      `### ${i}. Step ${i}: handle the **${['cache', 'queue', 'index', 'shard'][i % 4]}** layer`,
      '',
      `1. **Clarify** the scope of part ${i}, with [the notes](https://example.com/${i}) and \`config_${i}\`.`,
      `2. Measure the _baseline_ first; it is ${i * 7} ms at p99 today.`,
      '   - keep the p50 under 20 ms',
      '   - alert when errors pass 0.1 %',
      '',
      '| Option | Cost | Risk |',
      '|---|---|---|',
      `| Cache ${i} | low | stale reads |`,
      `| Replica ${i} | high | lag |`,
      '',
      '```python',
      `def handle_${i}(request):`,
      '    # reject early, then serve from the cache',
      '    return cache.get(request.key) or load(request)',
      '```',
      '',
      `> Trade-off: ~~strong~~ eventual consistency for part ${i}. Really?! Yes… it pays off.`,
      '',
    ].join('\n');
  let text = '## Model answer\n\n';
  for (let i = 1; text.length < bytes; i++) text += section(i);
  return text;
}

const TEXT_SCRIPT = `
const [modulePath, markdown, batch, done] = arguments;
import(modulePath).then(async (m) => {
  const speech = m.markdownToSpeech(markdown);
  const pieces = [];
  for (let i = 0; i < 400; i++) pieces.push(speech.slice(Math.floor((i * speech.length) / 400), Math.floor(((i + 1) * speech.length) / 400)));
  const time = (fn) => {
    const t0 = performance.now();
    for (let i = 0; i < batch; i++) fn();
    return (performance.now() - t0) / batch;
  };
  let chunks = 0;
  const toSpeech = time(() => m.markdownToSpeech(markdown));
  const toChunks = time(() => { chunks = m.splitLeadChunk(m.pullSpeakableChunks(speech, { flush: true }).chunks).length; });
  const whole = time(() => m.splitLeadChunk(m.pullSpeakableChunks(m.markdownToSpeech(markdown), { flush: true }).chunks));
  const streamed = time(() => {
    const feed = m.createSpeechFeed();
    for (const p of pieces) feed.push(p);
    feed.finish();
  });
  done({ toSpeech, toChunks, whole, streamed, chunks, speechLength: speech.length });
}, (e) => done({ error: String(e) }));`;

const SOUND_SCRIPT = `
const [modulePath, first, rest, done] = arguments;
import(modulePath).then(async (m) => {
  if (!window.__playing) {
    window.__playing = [];
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      this.addEventListener('playing', () => window.__playing.push(performance.now()), { once: true });
      return play.call(this);
    };
  }
  window.__playing.length = 0;
  const feed = m.createSpeechFeed();
  const spoken = m.speakSequence(feed, {});
  const t0 = performance.now();
  feed.push(first);
  for (const p of rest) feed.push(p);
  feed.finish();
  const deadline = t0 + 10000;
  while (window.__playing.length === 0 && performance.now() < deadline) await new Promise((r) => setTimeout(r, 2));
  const at = window.__playing[0];
  m.cancelSpeech();
  await spoken.catch(() => {});
  done(at === undefined ? { error: 'no audio played' } : { ms: at - t0 });
}, (e) => done({ error: String(e) }));`;

async function main() {
  console.log(
    `speech playback; load average ${loadavg()
      .map((l) => l.toFixed(1))
      .join(' ')}`,
  );
  const srv = await startServer();
  const run = await startTavelin({ profile: 'bench-speech', env: srv.appEnv });
  try {
    const s = run.session;
    await signIn(s, srv, EMAIL);
    await s.switchToLabel('dashboard');
    await s.request('POST', '/timeouts', { script: 120_000 });
    const mod = modulePath();

    const markdown = answer(20_000);
    const text = [];
    for (let r = 0; r < ROUNDS; r++) {
      const res = await s.executeAsync(TEXT_SCRIPT, [mod, markdown, BATCH], 120_000);
      if (res.error) throw new Error(res.error);
      text.push(res);
    }
    console.log(`speech text of a ${markdown.length}-character answer (${text[0].speechLength} characters of speech, ${text[0].chunks} chunks), ${BATCH} passes a round`);
    line(
      'markdownToSpeech',
      text.map((r) => r.toSpeech),
    );
    line(
      'chunks with the lead split',
      text.map((r) => r.toChunks),
    );
    line(
      'both, as the read-aloud button does',
      text.map((r) => r.whole),
    );
    line(
      'the speech text fed to the queue in 400 pieces',
      text.map((r) => r.streamed),
    );

    await srv.control.script('tts', { status: 200, headers: { 'Content-Type': 'audio/wav' }, bodyBase64: toneWav(0.4).toString('base64') });
    const first = 'Welcome, and thanks for joining. ';
    const rest = ['Tell me about a time you led', ' a project under a tight deadline', ' and what you would do differently.'];
    const sound = async () => {
      const res = await s.executeAsync(SOUND_SCRIPT, [mod, first, rest], 30_000);
      if (res.error) throw new Error(res.error);
      return res.ms;
    };
    // The first round in this page is the cold one; the others reuse what the page has loaded.
    const cold = await sound();
    const warm = [];
    for (let r = 0; r < ROUNDS; r++) warm.push(await sound());
    console.log('first sound after the first streamed piece ("tts" answered at once)');
    line('first question of the page', [cold]);
    line('later questions', warm);
  } finally {
    await run.stop();
    await srv.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
