// Recaps in the real program with the local server in test mode: the recaps list pages through
// seeded conversations and searches their transcripts, a recap downloads into the downloads
// folder, the home page counts them, a review is built from scripted classification and grading
// replies (picked by the text each request holds) and copied to the X clipboard, a long
// conversation read in sections fails or goes through, and the overlay's reference column pins
// lines above the transcript, kept cleared after a restart. Days follow the web view's own time
// zone, set away from UTC on both sides.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { eventually as poll } from './lib/eventually.mjs';
import { clickInBar } from './lib/overlayBar.mjs';
import { signIn } from './lib/signIn.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, keepArtifact, startTavelin, xtool } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const eventually = (what, check, timeoutMs = 20_000) => poll(check, { what, timeoutMs, intervalMs: 100 });
const MIN = 60_000;

function sse(text) {
  return {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
    pieces: [{ data: `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n` }, { data: 'data: [DONE]\n\n' }],
  };
}

// Runs `body` (an async function of the data layer) in the current window.
async function inPage(s, body, args = []) {
  const r = await s.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async () => {
       for (let i = 0; i < 200 && !window.__TAVELIN_DATA__; i++) await new Promise((r) => setTimeout(r, 50));
       return (${body})(window.__TAVELIN_DATA__, ...args);
     })().then((value) => done({ ok: true, value: value === undefined ? null : value }), (e) => done({ ok: false, error: String((e && e.message) || e) }));`,
    args,
    60_000,
  );
  assert.equal(r.ok, true, r.error);
  return r.value;
}

// Stores conversations of heard lines, then gives each its own creation and update time (the
// change triggers would stamp the write's time; they are off while `applying` is set).
async function seed(s, conversations) {
  await inPage(
    s,
    `async (data, list) => {
       for (const c of list) {
         await data.saveConversation({ id: c.id, title: c.title, createdAt: c.createdAt, updatedAt: c.updatedAt,
           messages: c.lines.map((content, k) => ({ id: c.id + '_m' + k, role: 'user', content, timestamp: c.createdAt + k, origin: 'transcript', speaker: k % 2 ? 'You' : 'Them' })) });
       }
     }`,
    [conversations],
  );
  const sql = (query, values = []) => s.invoke('plugin:sql|execute', { db: 'sqlite:tavelin.db', query, values });
  await sql('UPDATE _sync_meta SET applying = 1');
  for (const c of conversations) await sql('UPDATE conversations SET created_at = ?, updated_at = ? WHERE id = ?', [c.createdAt, c.updatedAt, c.id]);
  await sql('UPDATE _sync_meta SET applying = 0');
}

// Local midnight of today, as the page sees it, in ms.
const todayStart = (s) => s.executeSync('const d = new Date(); d.setHours(0, 0, 0, 0); return d.getTime();');

const textOf = (s, css) => s.executeSync('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [css]);
const count = (s, css) => s.executeSync('return document.querySelectorAll(arguments[0]).length;', [css]);

async function go(s, route) {
  await s.executeSync('window.history.pushState({}, "", arguments[0]); window.dispatchEvent(new PopStateEvent("popstate")); return true;', [route]);
}

async function clickText(s, css, text) {
  const ok = await s.executeSync(
    'const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] || e.getAttribute("aria-label") === arguments[1]); if (!el) return false; el.click(); return true;',
    [css, text],
  );
  assert.ok(ok, `no ${css} "${text}"`);
}

const WORDS = 'we went through the plan for the launch and agreed on the owners of every open task';
const INTERVIEW = [
  'Tell me about a project you led from the start to the end, and what you would change today.',
  `I led the billing migration for two years; ${WORDS}, and the month-end close went from five days to one.`,
  'How did you measure whether the migration was a success for the finance team?',
  `We tracked the close time and the number of manual fixes; ${WORDS}.`,
];

function interviewReview(headline) {
  return JSON.stringify({
    headline,
    verdict: 'Strong ownership, thin on metrics.',
    summary: 'Clear story with a measurable result.',
    overallScore: 2,
    dimensions: [{ label: 'Structure', score: 5, comment: 'Signposted' }],
    keyPoints: [
      { text: 'Owned the migration', evidence: [{ quote: 'I led the billing migration for two years', speaker: 'You', severity: 'green', note: 'Ownership' }] },
    ],
    questions: [
      { question: 'Tell me about a project you led', score: 5, answeredWhatWasAsked: 'yes', madeSense: 'yes', strongerAnswer: 'Lead with the result.' },
      { question: 'How did you measure success?', score: 4, answeredWhatWasAsked: 'partly', madeSense: 'yes' },
    ],
    strengths: ['Ownership'],
    moments: [],
  });
}

for (const zone of ['Asia/Kolkata', 'America/Los_Angeles']) {
  const full = zone === 'Asia/Kolkata';
  describe(`recaps (TZ=${zone})`, () => {
    let srv;
    let run;
    let s;
    const email = `recaps-${full ? 'east' : 'west'}@example.com`;
    const profile = `recaps-${full ? 'east' : 'west'}`;

    before(async () => {
      ({ srv, run, s } = await startWithServer({ profile, env: { TZ: zone } }));
      // Seeded before signing in: no synchronisation runs yet that could echo a row back with
      // the time it was written instead of the time it is given here.
      await s.switchToLabel('dashboard', 20_000);
      const midnight = await todayStart(s);
      // 75 meetings over the last days; one at 23:59 yesterday and one at 00:00 today; and a
      // session of 90 minutes this morning.
      const list = Array.from({ length: 75 }, (_, i) => ({
        id: `conv_seed_${i}`,
        title: `Meeting ${i}`,
        lines: ['Hello there', 'Hi'],
        createdAt: midnight - (i + 2) * 90 * MIN - 30 * MIN,
        updatedAt: midnight - (i + 2) * 90 * MIN,
      }));
      list[0].updatedAt = midnight - MIN;
      list[1].updatedAt = midnight;
      list.push({
        id: 'conv_session',
        title: 'Planning session',
        lines: ['Shall we start?', 'Yes'],
        createdAt: midnight + 10 * MIN - 90 * MIN,
        updatedAt: midnight + 10 * MIN,
      });
      await seed(s, list);
      await signIn(s, srv, email);
    });

    after(async () => {
      await run?.stop();
      await srv?.stop();
    });

    test('the list pages through 75 conversations by 30, grouped by local day', async () => {
      const midnight = await todayStart(s);
      const offset = await s.executeSync('return new Date().getTimezoneOffset();');
      assert.ok(full ? offset === -330 : offset >= 420, `the page's time zone offset is ${offset}`);
      await go(s, '/chats');
      await eventually('30 rows', async () => (await count(s, '[data-testid="recap-row"]')) === 30);
      const days = await s.executeSync('return [...document.querySelectorAll("[data-testid=recap-day] h2")].map((h) => h.textContent);');
      const label = (ms) =>
        s.executeSync(
          'const d = new Date(arguments[0]); return d.toLocaleDateString("en-US", { weekday: "short" }) + ", " + d.toLocaleDateString("en-US", { month: "short", day: "numeric" });',
          [ms],
        );
      assert.equal(days[0], await label(midnight));
      assert.equal(days[1], await label(midnight - MIN));
      // Counts the rows and scrolls to the end only when they are still those of the last step,
      // in one script: read and scrolled in two calls, the next rows could land between them and
      // the scroll would ask for the page after them before they were counted.
      const rowsScrollingFrom = (shown) =>
        s.executeSync(
          'const n = document.querySelectorAll("[data-testid=recap-row]").length; if (n === arguments[0]) { const a = document.querySelector("[data-page-scroll]"); a.scrollTop = a.scrollHeight; } return n;',
          [shown],
        );
      // 75 meetings and the morning's session.
      let shown = 30;
      for (const n of [60, 76]) {
        await eventually(`${n} rows`, async () => (await rowsScrollingFrom(shown)) === n);
        shown = n;
      }
      assert.equal(await count(s, '[data-testid="recaps-sentinel"]'), 0);
    });

    test('the home page counts the conversations and their sessions', async () => {
      await go(s, '/dashboard');
      await eventually('the figures', async () => (await textOf(s, '[data-testid="fig-conversations"]'))?.includes('76'));
      const days = Number(/^Days active(\d+)days with conversation activity$/.exec(await textOf(s, '[data-testid="fig-days"]'))?.[1]);
      // The seeded times fall on local days the page counts itself.
      const expected = await inPage(s, `async (data) => new Set((await data.getConversationSummaries()).map((c) => new Date(c.updatedAt).toDateString())).size`);
      assert.equal(days, expected);
      assert.match(await textOf(s, '[data-testid="fig-messages"]'), /^Messages152~2\.0 avg \/ conversation$/);
      assert.match(await textOf(s, '[data-testid="fig-sessions"]'), /^Sessions0start your first mock$/);
      const recent = await s.executeSync('return [...document.querySelectorAll("[data-testid=recent-conversation]")].map((e) => e.textContent);');
      assert.equal(recent.length, 2);
      assert.ok(recent[0].includes('Planning session') && recent[0].includes('1h 30m session'), recent[0]);
      // Created five hours before its last update: "5h".
      assert.ok(recent[1].includes('Meeting 1') && recent[1].includes('· 5h session'), recent[1]);
      keepArtifact(`recaps-home-${full ? 'east' : 'west'}.png`, await s.screenshot());
    });

    if (!full) return;

    test('the home page counts a conversation the overlay stores at once, not after its next synchronisation', async () => {
      await go(s, '/dashboard');
      // The figure's value alone: its hint ("10 this week") follows it in the same box.
      const figure = async () => Number((await textOf(s, '[data-testid="fig-conversations"] strong')) ?? NaN);
      await eventually('the figures', async () => (await figure()) > 0);
      const before = await figure();
      // When the figure changes, and when this window's synchronisations succeed.
      await inPage(
        s,
        `async () => {
           const probe = (window.__homeProbe = { changedAt: null, successes: [] });
           const el = document.querySelector('[data-testid="fig-conversations"]');
           const start = el.textContent;
           new MutationObserver(() => { if (probe.changedAt === null && el.textContent !== start) probe.changedAt = Date.now(); })
             .observe(el, { subtree: true, characterData: true, childList: true });
           window.addEventListener('tavelin-sync', (e) => { if (e.detail && e.detail.status === 'success') probe.successes.push(Date.now()); });
         }`,
      );
      // The dashboard's synchronisations fail from here on, so only the overlay's store can
      // bring the count; one already on its way has a moment to land first.
      await srv.control.script('sync', { status: 503, body: { error: 'store offline' } });
      await new Promise((r) => setTimeout(r, 1000));
      await s.switchToLabel('main');
      const savedAt = await inPage(
        s,
        `async (data) => {
           const t = Date.now();
           await data.saveConversation({ id: 'conv_overlay_live', title: 'Call with Dana', createdAt: t - 120000, updatedAt: t,
             messages: [{ id: 'conv_overlay_live_m0', role: 'user', content: 'Can you hear me?', timestamp: t - 1000, origin: 'transcript', speaker: 'Them' }] });
           return Date.now();
         }`,
      );
      await s.switchToLabel('dashboard');
      try {
        await eventually('the new count', async () => (await figure()) === before + 1, 15_000);
      } finally {
        await srv.control.clearScript('sync');
      }
      const probe = await s.executeSync('return window.__homeProbe;');
      assert.ok(probe.changedAt !== null, 'the figure changed');
      const firstSync = probe.successes.find((t) => t >= savedAt);
      assert.ok(
        firstSync === undefined || probe.changedAt < firstSync,
        `counted at ${probe.changedAt - savedAt} ms, after this window's synchronisation at ${firstSync - savedAt} ms`,
      );
    });

    test('a transcript search marks the query in titles and shows snippets', async () => {
      await seed(s, [
        { id: 'conv_ab', title: 'AB testing plan', lines: ['Nothing here', 'Right'], createdAt: Date.now() - 5 * MIN, updatedAt: Date.now() - 4 * MIN },
        {
          id: 'conv_abc',
          title: 'Weekly sync',
          lines: ['We should run an aBc experiment next week', 'Agreed'],
          createdAt: Date.now() - 5 * MIN,
          updatedAt: Date.now() - 3 * MIN,
        },
      ]);
      await go(s, '/chats');
      const box = await s.waitFor('input[aria-label="Search conversations..."]');
      await s.type(box, 'Ab');
      await eventually('two matches', async () => (await count(s, '[data-testid="recap-row"]')) === 2);
      const marks = await s.executeSync('return [...document.querySelectorAll("[data-testid=recap-row] mark")].map((m) => m.textContent);');
      assert.deepEqual(marks.sort(), ['AB', 'aB'].sort());
      assert.match(await textOf(s, '[data-id="conv_abc"] [data-testid="recap-snippet"]'), /We should run an aBc experiment next week/);
    });

    test('a recap downloads as markdown into the downloads folder', async () => {
      await seed(s, [
        { id: 'conv_q3', title: 'Q3 Review: Budget & Plan', lines: ['Budget is flat', 'Plan holds'], createdAt: Date.now() - 3 * MIN, updatedAt: Date.now() - 2 * MIN },
      ]);
      await go(s, '/chats/view/conv_q3');
      await s.waitFor('button[title="Download conversation as markdown"]', 20_000);
      // Every toast the page raises, whether or not it is still shown when looked for.
      await s.executeSync(
        'window.__toasts = []; window.addEventListener("tavelin-toast", (e) => window.__toasts.push(e.detail.title + ": " + (e.detail.description || ""))); return true;',
      );
      await s.click(await s.find('button[title="Download conversation as markdown"]'));
      await eventually('"Downloaded" for a second', async () => (await textOf(s, 'button[title="Download conversation as markdown"]'))?.trim() === 'Downloaded', 900);
      const file = path.join(run.env.HOME, 'Downloads', 'q3_review__budge.md');
      await eventually('the downloaded file', () => existsSync(file) && readFileSync(file, 'utf8').includes('## USER: Plan holds'));
      assert.match(
        readFileSync(file, 'utf8'),
        /^# Q3 Review: Budget & Plan\n\n\*\*Created:\*\* .+\n\*\*Updated:\*\* .+\n\*\*Messages:\*\* 2\n\n---\n\n## USER: Budget is flat/,
      );
      // The page says where the file went; a second download of it gets a name of its own.
      const toasts = () => s.executeSync('return window.__toasts;');
      await eventually('where it went', async () => (await toasts()).some((t) => t.includes(`Saved to ${file}`)));
      await s.click(await s.find('button[title="Download conversation as markdown"]'));
      const again = path.join(run.env.HOME, 'Downloads', 'q3_review__budge (1).md');
      await eventually('where the second went', async () => (await toasts()).some((t) => t.includes(`Saved to ${again}`)));
      assert.ok(existsSync(again));
    });

    test('a review is built from the scripted classification and grading, stored, shown and copied', async () => {
      await seed(s, [{ id: 'conv_interview', title: 'Acme screen', lines: INTERVIEW, createdAt: Date.now() - 20 * MIN, updatedAt: Date.now() - MIN }]);
      await srv.control.script('chat', {
        replies: [
          { match: '--- Transcript (line numbers', ...sse(interviewReview('Owned the migration end to end')) },
          { match: 'Tell me about a project you led', ...sse('{"kind": "interview", "confidence": 0.9, "reason": "a screen"}') },
        ],
      });
      await go(s, '/chats/view/conv_interview');
      await eventually('the review', async () => (await textOf(s, '[data-testid="interview-scorecard"]'))?.includes('Owned the migration end to end'), 30_000);
      // The mean of the questions' scores (5 and 4), whatever the model said.
      assert.match(await textOf(s, '[data-testid="score-dial"]'), /^5out of 5$/);
      assert.equal(await textOf(s, '[data-testid="score-tone"]'), 'Strong');
      const stored = JSON.parse(await s.executeSync('return localStorage.getItem("conversation_scorecards_v1");'));
      assert.equal(stored.conv_interview.scorecard.overallScore, 5);
      assert.equal(stored.conv_interview.fingerprint, `4:${stored.conv_interview.fingerprint.split(':')[1]}`);
      // The hover card of a quote, by a real pointer move.
      const chip = await s.find('[data-testid="evidence-chip"]');
      await s.request('POST', '/actions', {
        actions: [
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [{ type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': chip }, x: 0, y: 0, duration: 50 }],
          },
        ],
      });
      await eventually('the evidence card', async () => (await textOf(s, '[data-testid="evidence-card"]'))?.includes('Line 2'));
      await s.request('DELETE', '/actions');
      keepArtifact('recaps-review.png', await s.screenshot());
      await s.click(await s.find('button[title="Copy scorecard"]'));
      await eventually('the markdown on the clipboard', async () =>
        (await xtool('xclip', ['-selection', 'clipboard', '-o']).catch(() => '')).startsWith('## Owned the migration end to end\n\n**Overall score:** 5/5'),
      );
      const asked = (await srv.control.requests({ path: '/functions/v1/chat' })).map((r) => JSON.parse(r.body).messages.at(-1).content);
      assert.equal(asked.filter((m) => m.startsWith('Conversation title: Acme screen')).length, 1);
    });

    // 1,000 lines of about 190 characters: five sections.
    const longLines = Array.from({ length: 1000 }, (_, i) => `Point ${i}: ${'we talked through the details of the plan and its risks '.repeat(3)}`);

    test('a long conversation whose sections mostly fail shows the failure', async () => {
      await seed(s, [{ id: 'conv_long', title: 'All-hands', lines: longLines, createdAt: Date.now() - 60 * MIN, updatedAt: Date.now() - MIN }]);
      await srv.control.script('chat', {
        replies: [1, 2, 3, 4, 5].map((i) => ({ match: `This is section ${i} of 5 of the transcript.`, ...(i <= 2 ? sse('{"sectionSummary": "ok"}') : sse('no notes')) })),
      });
      await go(s, '/chats/view/conv_long');
      await eventually(
        'the failure',
        async () => (await textOf(s, '[data-testid="scorecard-error"]'))?.includes("Couldn't read enough of this conversation to review it properly."),
        60_000,
      );
      assert.ok((await textOf(s, '[data-testid="scorecard-error"]')).startsWith('Couldn’t build the scorecard'));
    });

    test('a pasted document of long lines is read in sections that end, the longest line a section of its own', async () => {
      const lines = ['a'.repeat(15_000), 'b'.repeat(15_000), 'c'.repeat(15_000), `d${' long'.repeat(10_000)}`, 'e'.repeat(30_000), 'f'.repeat(30_000)];
      await seed(s, [{ id: 'conv_paste', title: 'Pasted notes', lines, createdAt: Date.now() - 60 * MIN, updatedAt: Date.now() - MIN }]);
      await srv.control.script('chat', {
        replies: [
          ...[1, 2, 3, 4, 5].map((i) => ({ match: `This is section ${i} of 5 of the transcript.`, ...sse(`{"sectionSummary": "section ${i}"}`) })),
          { match: 'This conversation was long', ...sse(JSON.stringify({ headline: 'Notes read in sections', summary: 'Five sections.' })) },
        ],
      });
      const since = (await srv.control.requests({ path: '/functions/v1/chat' })).at(-1)?.seq ?? 0;
      await go(s, '/chats/view/conv_paste');
      // A meeting, after a classification that nobody scripted (it fails, so "meeting").
      await eventually('the review', async () => (await textOf(s, '[data-testid="meeting-scorecard"]'))?.includes('Notes read in sections'), 60_000);
      const sections = (await srv.control.requests({ path: '/functions/v1/chat', since }))
        .map((r) => JSON.parse(r.body).messages.at(-1).content)
        .filter((m) => m.startsWith('This is section'));
      assert.equal(sections.length, 5);
      const shapes = sections.map((m) => [...m.matchAll(/^\[(\d+)\] /gm)].map((x) => x[1]).join(','));
      assert.deepEqual(shapes.sort(), ['1,2', '2,3', '4', '5', '6']);
    });

    test('lines pinned from a document in the overlay show above the transcript, and Clear holds after a restart', async () => {
      await s.switchToLabel('main');
      const body = [
        '# Jane Doe',
        '',
        'Led the billing migration.',
        '',
        '## Skills',
        ...['Go', 'TypeScript', 'SQL', 'Kafka', 'Terraform', 'React'].map((x) => `- ${x}`),
      ].join('\n');
      const r = await s.executeAsync(
        `const [body, done] = arguments;
         (async () => {
           for (let i = 0; i < 200 && !window.__TAVELIN_DOCUMENTS__; i++) await new Promise((r) => setTimeout(r, 50));
           const m = window.__TAVELIN_DOCUMENTS__;
           await m.insertMemories([{ kind: 'file', content: body, embedding: Array.from({ length: 8 }, () => 0.1), source: '/docs/cv.md', sourceLabel: 'cv.md', sessionId: null }]);
           m.setFileDocumentBody('/docs/cv.md', body);
         })().then(() => done(true), (e) => done(String(e)));`,
        [body],
        30_000,
      );
      assert.equal(r, true);
      const where = await s.executeSync('return location.href + " | " + document.body.innerText.slice(0, 300);');
      const toggle = await s.waitFor('[data-testid="listen-toggle"]', 20_000).catch(async (e) => {
        keepArtifact('recaps-main.png', await s.screenshot());
        throw new Error(`${e.message} (main window at ${where})`);
      });
      await clickInBar(s, '[data-testid="listen-toggle"]');
      // The panel opens with listening, unless it was closed before: then the bar's toggle opens it.
      await eventually('listening', async () => (await s.attribute(toggle, 'aria-pressed')) === 'true');
      if (!(await s.executeSync('return !!document.querySelector("[data-testid=copilot-panel]");'))) await s.click(await s.find('[data-testid="panel-toggle"]'));
      await s.waitFor('[data-testid="copilot-panel"]', 20_000).catch(async (e) => {
        keepArtifact('recaps-main-panel.png', await s.screenshot());
        throw new Error(`${e.message} (main window: ${await s.executeSync('return document.body.innerText.slice(0, 400);')})`);
      });
      if (!(await s.executeSync('return !!document.querySelector("[data-testid=reference-column]");'))) await clickText(s, 'button', 'Reference: your resume & notes');
      await eventually('the document', async () => (await textOf(s, '[data-testid="reference-panel"]'))?.includes('Led the billing migration.'));
      for (let i = 0; i < 6; i++) {
        await s.executeSync('const b = [...document.querySelectorAll("[data-testid=reference-panel] button[aria-label=\\"Pin line\\"]")][0]; b.click(); return true;');
        await eventually(`pin ${i + 1}`, async () => (await count(s, '[data-testid="pinned-chip"]')) === i + 1);
      }
      // The overlay repaints slowly under Xvfb: give it a moment before the picture.
      await new Promise((r) => setTimeout(r, 1500));
      keepArtifact('recaps-pins.png', await s.screenshot());
      const stored = JSON.parse(await s.executeSync('return localStorage.getItem("reference_pins_v1");'));
      assert.equal(stored.length, 6);
      // Pinned in the overlay, seen by the dashboard through the synced setting.
      await clickText(s, '[data-testid="pinned-strip"] button', 'Clear');
      await eventually('the strip gone', async () => (await count(s, '[data-testid="pinned-strip"]')) === 0);
      await clickInBar(s, '[data-testid="listen-toggle"]');
      await run.stop();
      run = await startTavelin({ profile, env: { ...srv.appEnv, TZ: zone } });
      s = run.session;
      await s.switchToLabel('main');
      await eventually('the stored pins', async () => (await s.executeSync('return localStorage.getItem("reference_pins_v1");')) === '[]');
      const again = await s.waitFor('[data-testid="listen-toggle"]', 20_000);
      await clickInBar(s, '[data-testid="listen-toggle"]');
      await eventually('listening again', async () => (await s.attribute(again, 'aria-pressed')) === 'true');
      if (!(await s.executeSync('return !!document.querySelector("[data-testid=copilot-panel]");'))) await s.click(await s.find('[data-testid="panel-toggle"]'));
      await eventually('the reference column', async () => (await textOf(s, '[data-testid="reference-panel"]'))?.includes('Led the billing migration.'));
      assert.equal(await count(s, '[data-testid="pinned-chip"]'), 0);
      await s.click(await s.find('[data-testid="listen-toggle"]'));
    });
  });
}
