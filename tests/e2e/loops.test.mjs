// Interview loops in the real program against the local server, which scripts "chat": a senior
// loop cut to one round, the round sat in the room and counting down on the board, its clock run
// out ("Out of time"), and the committee's call made offline from the scores when the model's
// reply is unusable ("Offline debrief"); an analyst loop's SQL round, its query run in the SQL
// worker on the sample database, graded and assessed into a finished round; and a senior loop's
// system-design round, boxes and an arrow drawn by hand and checked with a picture of them.
import assert from 'node:assert/strict';
import { canvasHand } from './lib/drawing.mjs';
import { eventually as poll } from './lib/eventually.mjs';
import { decodePng } from './lib/png.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, WebDriverError, keepArtifact } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const ORIGIN = 'tavelin://localhost';
const EMAIL = 'loops-e2e@example.com';
const ROUND = 'Team matching';

function eventually(what, fn, timeoutMs = 20_000) {
  return poll(fn, { what, timeoutMs, intervalMs: 100, retries: (err) => err instanceof WebDriverError });
}

function sse(text) {
  return {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
    pieces: [{ data: `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n` }, { data: 'data: [DONE]\n\n' }],
  };
}

describe('interview loops', () => {
  let srv;
  let app;
  let s;

  before(async () => {
    ({ srv, run: app, s } = await startWithServer({ profile: 'loops', email: EMAIL }));
    await s.switchToLabel('dashboard');
  });

  after(async () => {
    await app?.stop();
    await srv?.stop();
  });

  async function xpath(expression, what = expression) {
    return eventually(what, async () => {
      try {
        return Object.values(await s.request('POST', '/element', { using: 'xpath', value: expression }))[0];
      } catch (err) {
        if (err instanceof WebDriverError && err.error === 'no such element') return null;
        throw err;
      }
    });
  }
  const button = (text, scope = '') => xpath(`${scope}//button[normalize-space(.)=${JSON.stringify(text)}]`, `the button "${text}"`);
  const textOf = (css) => s.executeSync('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [css]);
  const roundStatus = () => textOf('[data-testid="round-team_matching"] [data-testid="round-status"]');
  const storedRuns = async () => JSON.parse((await s.executeSync('return localStorage.getItem("interview_loops_v1");')) ?? '[]');

  test("a round counts down, runs out of time, and the loop ends in the committee's offline call", { timeout: 180_000 }, async () => {
    await s.executeSync('localStorage.setItem("tv:loop-intro-dismissed", "1"); return true;');
    await s.navigate(`${ORIGIN}/interview-practice`);
    await s.click(await xpath('//button[@role="tab" and normalize-space(.)="Full loop"]', 'the Full loop tab'));
    await xpath('//*[normalize-space(.)="No loops yet"]', 'the empty list');

    // A senior loop with only its team-matching round.
    await s.click(await button('Start a loop'));
    await xpath('//*[@data-testid="blueprint-loop-swe-senior"]', 'the role picker');
    keepArtifact('loop-picker.png', await s.screenshot());
    await s.click(await xpath('//*[@data-testid="blueprint-loop-swe-senior"]', 'the senior loop'));
    const boxes = await s.executeSync(
      'return [...document.querySelectorAll("label input[type=checkbox]")].map((b) => b.closest("label").querySelector("strong").textContent);',
    );
    assert.equal(boxes.length, 9);
    for (const title of boxes.filter((t) => t !== ROUND)) {
      await s.click(await xpath(`//label[.//strong[normalize-space(.)=${JSON.stringify(title)}]]//input`, `the "${title}" box`));
    }
    await xpath('//*[normalize-space(.)="1 of 9 rounds · 30m"]', 'one round of nine');
    await s.click(await button('Start this loop'));
    await xpath('//*[normalize-space(.)="0 of 1 rounds done"]', 'the board');

    // In the room: the first seed question is asked as it is, with no model call.
    await s.click(await button('Start round'));
    await xpath('//*[@data-testid="loop-round-banner"]', 'the round banner');
    const question = await eventually('the first question', async () => (await textOf('[data-testid="behavioral-question"]')) || null);
    assert.match(question, /What kind of work energises you most/);
    assert.equal((await srv.control.requests({ path: '/functions/v1/chat' })).length, 0);

    // Outside the room the clock keeps running on the board.
    keepArtifact('loop-round.png', await s.screenshot());
    await s.click(await button('Back to the loop'));
    const first = await eventually('a countdown', async () => {
      const t = await roundStatus();
      return /^\d+:\d\d left$/.test(t ?? '') ? t : null;
    });
    assert.match(first, /^(30:00|29:\d\d) left$/);
    await eventually('the countdown to move', async () => (await roundStatus()) !== first);
    keepArtifact('loop-board.png', await s.screenshot());

    // Some seconds before its end the round is entered again, and its time runs out inside. The
    // margin covers the clicks in between on a slow machine: should the time run out on the
    // board, there is no room to go back to. The stored runs are changed away from the board,
    // and changed again should a save of the page's own come after the change.
    const LAST_SECONDS = /^0:[0-3]\d left$/;
    let entered = false;
    for (let attempt = 0; attempt < 3 && !entered; attempt++) {
      await s.click(await button('All loops'));
      const runs = await storedRuns();
      runs[0].stages[0].endsAt = (await s.executeSync('return Date.now();')) + 30_000;
      await s.executeSync('localStorage.setItem("interview_loops_v1", arguments[0]); return true;', [JSON.stringify(runs)]);
      await s.click(await button('Continue'));
      entered = await eventually('the last seconds', async () => LAST_SECONDS.test((await roundStatus()) ?? '') || null, 5_000).catch(() => false);
    }
    assert.ok(entered, 'the round shows its last seconds');
    await srv.control.script('chat', sse('The committee could not agree on a format.'));
    await s.click(await button('Back in the room'));
    await eventually('the time box', async () => LAST_SECONDS.test((await textOf('[data-testid="time-left"]')) ?? ''));

    await eventually('"Out of time"', async () => (await roundStatus()) === 'Out of time', 60_000);
    await xpath('//*[normalize-space(.)="The clock ran out on this round; it counts as no signal. Retake it to clear that."]', 'the cancelled note');
    const verdict = await xpath('//*[@data-testid="loop-verdict"]', 'the verdict');
    assert.ok(verdict);
    await xpath('//*[@data-testid="loop-verdict"]//*[normalize-space(.)="Offline debrief"]', '"Offline debrief"');
    await xpath('//*[@data-testid="loop-verdict"]//*[normalize-space(.)="No hire on this loop"]', 'the offline headline');
    keepArtifact('loop-verdict.png', await s.screenshot());

    // The committee was asked, with every round's write-up.
    const [call] = (await srv.control.requests({ path: '/functions/v1/chat' })).map((r) => JSON.parse(r.body));
    const message = call.messages.at(-1).content;
    assert.match(message, /^Role: Senior Software Engineer \(Senior \/ Staff\)\n/);
    assert.ok(
      message.includes(
        'INTERVIEWER WRITE-UPS:\nRound 1 · Team matching [id: team_matching] (no signal): Ran out of time, no signal from this round.\n\nMake the call now.',
      ),
    );
    const [stored] = await storedRuns();
    assert.equal(stored.stages[0].status, 'cancelled');
    assert.equal(stored.stages[0].cancelReason, 'time');
    assert.equal(stored.verdict.offline, true);
    assert.equal(stored.verdict.decision, 'no_hire');
  });

  test("a loop's SQL round runs its query on the sample database and is graded", { timeout: 180_000 }, async () => {
    const SQL_ROUND = 'SQL & data manipulation';
    await s.navigate(`${ORIGIN}/interview-practice`);
    await s.click(await xpath('//button[@role="tab" and normalize-space(.)="Full loop"]', 'the Full loop tab'));
    await s.click(await button('New loop'));
    await s.click(await xpath('//*[@data-testid="blueprint-loop-data-analyst"]', 'the analyst loop'));
    const boxes = await s.executeSync(
      'return [...document.querySelectorAll("label input[type=checkbox]")].map((b) => b.closest("label").querySelector("strong").textContent);',
    );
    assert.ok(boxes.includes(SQL_ROUND), JSON.stringify(boxes));
    for (const title of boxes.filter((t) => t !== SQL_ROUND)) {
      await s.click(await xpath(`//label[.//strong[normalize-space(.)=${JSON.stringify(title)}]]//input`, `the "${title}" box`));
    }
    await s.click(await button('Start this loop'));
    await s.click(await button('Start round', '//*[@data-testid="round-sql_data"]'));

    // The round's first question opens the workbench in SQL, its language fixed.
    const question = await eventually('the SQL question', async () => (await textOf('[data-testid="workbench-question"]')) || null);
    assert.match(question, /^Using the orders table, write a query/);
    await s.waitFor('[data-testid="workbench-editor"] .monaco-editor .view-lines', 30_000);
    const editor = await s.find('[data-testid="workbench-editor"] textarea');
    assert.equal(await s.attribute(editor, 'aria-label'), 'solution.sql');
    assert.equal(await s.executeSync('return document.querySelector("[data-testid=code-workbench] select").disabled;'), true);

    // Everything selected, then the query typed over it, run in the SQL worker.
    const query = "SELECT date(created_at) AS day, COUNT(*) AS orders FROM orders WHERE status = 'paid' GROUP BY day ORDER BY day DESC LIMIT 3;";
    // The question is on screen and the editor laid out and writable.
    await eventually('the editor to take the answer', () =>
      s.executeSync(
        `const lines = document.querySelector('[data-testid="workbench-editor"] .view-lines');
         const r = lines && lines.getBoundingClientRect();
         return !!r && r.width > 0 && r.height > 0 && !document.querySelector('[data-testid="workbench-grade"]').disabled;`,
      ),
    );
    await s.click(await s.find('[data-testid="workbench-editor"] .view-lines'));
    await s.type(editor, `\uE009a\uE009${query}`);
    // (Monaco draws blanks as no-break spaces.)
    await eventually('the typed query', async () => (await textOf('[data-testid="workbench-editor"] .view-lines'))?.replace(/\u00a0/g, ' ').includes('LIMIT 3;'));
    await s.click(await s.find('[data-testid="workbench-run"]'));
    // The first run waits for the engine to load.
    const output = await eventually(
      'the run to end',
      async () => {
        const t = await textOf('[data-testid="workbench-console"]');
        return /^(ok|error) · |^timed out/.test(t ?? '') ? t : null;
      },
      90_000,
    );
    assert.match(output, /^ok · \d+ms\nday {9}orders\n-{10} {2}-{6}\n\d{4}-\d\d-\d\d {2}\d+\n/);
    assert.match(output, /\(3 rows\)$/);

    await srv.control.script(
      'chat',
      sse(
        JSON.stringify({
          passed: true,
          score: 5,
          feedback: 'Right grain: one row per day.',
          strengths: ['Paid orders only'],
          improvements: ['Fill the days without orders'],
          hints: ['What about days without orders?'],
          modelAnswer: '```sql\nSELECT 1;\n```',
        }),
      ),
    );
    await s.click(await s.find('[data-testid="workbench-grade"]'));
    await eventually('the grade', async () => (await textOf('[data-testid="code-workbench"]'))?.includes('Passed: score 5/5. Nice work!'));
    keepArtifact('loop-sql-graded.png', await s.screenshot());
    const grading = JSON.parse((await srv.control.requests({ path: '/functions/v1/chat' })).at(-1).body);
    assert.match(grading.messages[0].content, /strict but fair data interviewer/);
    const user = grading.messages.at(-1).content;
    assert.ok(user.includes(`LANGUAGE: sql\nCANDIDATE CODE:\n\`\`\`sql\n${query}\n\`\`\``), user);
    assert.match(user, /LOCAL RUN:\n- ok: true\n- timedOut: false\n- durationMs: \d+\n- stdout:\n"""\nday {9}orders\n/);

    // The graded answer is the round's one turn: assessed with its grade, the round finished.
    await srv.control.script('chat', sse(JSON.stringify({ overallScore: 2, overallSummary: 'Right grain; empty days missing.', questions: [{ score: 2 }] })));
    await s.click(await button('End & assess'));
    await xpath('//h2[normalize-space(.)="Assessment: Data / Product Analyst · SQL & data manipulation"]', 'the report');
    const transcript = JSON.parse((await srv.control.requests({ path: '/functions/v1/chat' })).at(-1).body).messages.at(-1).content;
    assert.ok(transcript.includes(`A1: \`\`\`sql\n${query}\n\`\`\`\n\n### Run output\n\`\`\`text\nday`), transcript);
    assert.ok(transcript.includes('(Prior Check/Grade: 5/5 · pass · Right grain: one row per day.)'), transcript);
    await s.click(await button('Choose another'));
    await eventually('the finished round', async () => (await textOf('[data-testid="round-sql_data"] [data-testid="round-status"]')) === 'Done');
    const [run] = await storedRuns();
    assert.equal(run.blueprintId, 'loop-data-analyst');
    assert.deepEqual([run.stages[0].stageId, run.stages[0].status, run.stages[0].score, run.stages[0].answered], ['sql_data', 'completed', 5, 1]);
  });

  test("a loop's system-design round checks the drawing with its picture and keeps the picture out of the saved result", { timeout: 180_000 }, async () => {
    const DESIGN_ROUND = 'System design';
    await s.navigate(`${ORIGIN}/interview-practice`);
    await s.click(await xpath('//button[@role="tab" and normalize-space(.)="Full loop"]', 'the Full loop tab'));
    await s.click(await button('New loop'));
    await s.click(await xpath('//*[@data-testid="blueprint-loop-swe-senior"]', 'the senior loop'));
    const boxes = await s.executeSync(
      'return [...document.querySelectorAll("label input[type=checkbox]")].map((b) => b.closest("label").querySelector("strong").textContent);',
    );
    for (const title of boxes.filter((t) => t !== DESIGN_ROUND)) {
      await s.click(await xpath(`//label[.//strong[normalize-space(.)=${JSON.stringify(title)}]]//input`, `the "${title}" box`));
    }
    await s.click(await button('Start this loop'));
    await s.click(await button('Start round', '//*[@data-testid="round-system_design"]'));

    // The round's question opens the design canvas.
    const question = await eventually('the design question', async () => (await textOf('[data-testid="design-question"]')) || null);
    assert.ok(question.length > 10, question);
    await s.waitFor('[data-testid="design-canvas"] .excalidraw canvas', 30_000);
    await eventually('Check to be enabled', () => s.executeSync('return !document.querySelector("[data-testid=design-check]").disabled;'));

    // Two boxes labelled API and api, and an arrow from one to the other, drawn by hand.
    const hand = canvasHand(s, '[data-testid="design-canvas"]');
    const area = await s.elementRect(await s.find('[data-testid="design-canvas"]'));
    const left = { x: area.x + area.width * 0.2, y: area.y + area.height * 0.45, w: 160, h: 80 };
    const right = { x: area.x + area.width * 0.6, y: area.y + area.height * 0.45, w: 160, h: 80 };
    await hand.rectangle(left, 'API');
    await hand.rectangle(right, 'api');
    await hand.arrowBetween(left, right);
    await eventually('the shape count', async () => (await textOf('[data-testid="design-shapes"]')) === '3 shapes');

    await srv.control.script(
      'chat',
      sse(
        JSON.stringify({
          passed: false,
          score: 2,
          feedback: 'Two boxes and one arrow: add storage and a cache.',
          strengths: ['Clear entry point'],
          improvements: ['No datastore'],
          hints: ['Where does the data live?'],
          hintDiagrams: ['flowchart LR\n  API --> DB'],
          modelAnswer: '### 1. Requirements & scale\n\nReads dominate writes.',
        }),
      ),
    );
    await s.click(await s.find('[data-testid="design-check"]'));
    await s.waitFor('[data-testid="design-feedback"]', 30_000);
    keepArtifact('loop-design-checked.png', await s.screenshot());
    const grading = JSON.parse((await srv.control.requests({ path: '/functions/v1/chat' })).at(-1).body).messages.at(-1);
    const text = grading.content.find((p) => p.type === 'text').text;
    assert.match(text, /DIAGRAM SHAPE INVENTORY:\n"""\nComponents:\n- API\n\nConnections:\n- API → api\n"""/);
    assert.match(text, /A PNG of the candidate's whiteboard is attached\./);
    const image = grading.content.find((p) => p.type === 'image_url').image_url.url;
    assert.match(image, /^data:image\/png;base64,[A-Za-z0-9+/]{100,}={0,2}$/);
    const png = decodePng(Buffer.from(image.slice('data:image/png;base64,'.length), 'base64'));
    assert.ok(png.width > 2 * 160 && png.height >= 80, `a picture of both boxes (${png.width}×${png.height})`);

    // The checked drawing is the round's one turn: assessed with its check and its picture.
    await srv.control.script('chat', sse(JSON.stringify({ overallScore: 4, overallSummary: 'A start; the core is missing.', questions: [{ score: 4 }] })));
    await s.click(await button('End & assess'));
    await xpath('//h2[normalize-space(.)="Assessment: Senior Software Engineer · System design"]', 'the report');
    const transcript = JSON.parse((await srv.control.requests({ path: '/functions/v1/chat' })).at(-1).body).messages.at(-1).content;
    assert.ok(
      transcript.includes(
        'A1: ### System design diagram\n\nComponents:\n- API\n\nConnections:\n- API → api\n\n_(Diagram image attached.)_\n(Prior Check/Grade: 2/5 · fail · Two boxes and one arrow: add storage and a cache.)',
      ),
      transcript,
    );
    assert.equal(await s.executeSync('return document.querySelector("img[alt=\'Your design\']")?.getAttribute("src");'), image);
    const [result] = JSON.parse(await s.executeSync('return localStorage.getItem("interview_results_v1");'));
    assert.deepEqual(
      [result.turns[0].design.sceneJson, result.turns[0].design.imageBase64, result.assessment.questions[0].designImageBase64, result.assessment.questions[0].score],
      ['', null, null, 2],
    );
    await s.click(await button('Choose another'));
    await eventually('the finished round', async () => (await textOf('[data-testid="round-system_design"] [data-testid="round-status"]')) === 'Done');
    const [run] = await storedRuns();
    assert.deepEqual([run.stages[0].stageId, run.stages[0].status, run.stages[0].score], ['system_design', 'completed', 2]);
  });
});
