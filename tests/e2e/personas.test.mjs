// Onboarding, personas and the profile in the real program with the local server: a new user
// signs in, walks the onboarding to its end and lands on the dashboard while the overlay bar
// comes alive; the privacy choice reaches the X windows at once; a persona chosen on the
// personas page becomes the overlay window's persona, and the live copilot's next answer request
// carries the selected persona's text as its guidance (speech from espeak-ng into the test sink,
// the local server's scripted replies standing in for the AI provider); a second fresh profile of
// the same user skips onboarding because the server remembers it.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { eventually as poll } from './lib/eventually.mjs';
import { signIn } from './lib/signIn.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, WebDriverError, startTavelin, xdotool, xprop } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const EMAIL = 'newcomer@example.com';
const ORIGIN = 'tavelin://localhost';
const run = promisify(execFile);
const SPEECH = mkdtempSync(join(tmpdir(), 'tavelin-personas-speech-'));

// Speaks `text` into the default sink, the one the overlay's system-audio capture listens to.
async function speak(text, name) {
  const wav = join(SPEECH, `${name}.wav`);
  await run('espeak-ng', ['-w', wav, text], { timeout: 20_000 });
  await run('paplay', ['--device=speakers', wav], { timeout: 30_000 });
}

function sse(texts) {
  return {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
    pieces: [...texts.map((t) => ({ data: `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n` })), { data: 'data: [DONE]\n\n' }],
  };
}

// Waits out what the driver reports (a page between loads); any other error fails at once.
function eventually(what, fn, timeoutMs = 15_000) {
  return poll(fn, { what, timeoutMs, intervalMs: 100, retries: (err) => err instanceof WebDriverError });
}

// The element found by an XPath expression, once it is there.
async function xpath(s, expression, what = expression) {
  return eventually(what, async () => {
    try {
      const v = await s.request('POST', '/element', { using: 'xpath', value: expression });
      return Object.values(v)[0];
    } catch (err) {
      if (err instanceof WebDriverError && err.error === 'no such element') return null;
      throw err;
    }
  });
}

const button = (s, text) => xpath(s, `//button[normalize-space(.)=${JSON.stringify(text)}]`, `the button "${text}"`);
const fieldOf = (s, label) =>
  xpath(s, `//label[normalize-space(.)=${JSON.stringify(label)}]/following-sibling::*[self::input or self::textarea][1]`, `the field "${label}"`);
const stepOf = (s) => s.executeSync("return document.querySelector('[data-testid=onboarding]')?.getAttribute('data-step') ?? null;");
const storage = (s, key) => s.executeSync('return localStorage.getItem(arguments[0]);', [key]);

async function windowId(pid, title) {
  const out = await xdotool(['search', '--all', '--pid', String(pid), '--name', `^${title}$`]).catch(() => '');
  return out.split('\n').find((l) => /^\d+$/.test(l)) ?? null;
}

describe('a new user', () => {
  let srv;
  let app;
  let s;

  before(async () => {
    ({ srv, run: app, s } = await startWithServer({ profile: 'personas-first' }));
  });
  after(async () => {
    await app?.stop();
    await srv?.stop();
    rmSync(SPEECH, { recursive: true, force: true });
  });

  test('walks the onboarding to its end and lands on the dashboard; the overlay bar comes alive', async () => {
    await signIn(s, srv, EMAIL, { onboarded: false });
    await s.waitFor('[data-testid="onboarding"]', 15_000);
    // Until onboarding is done the overlay shows nothing that takes a click.
    await s.switchToLabel('main');
    assert.equal(await s.executeSync("return !!document.querySelector('[data-testid=overlay-bar]');"), false);
    await s.switchToLabel('dashboard');

    await s.click(await button(s, "Let's set you up"));
    await eventually('the profile step', async () => (await stepOf(s)) === 'profile');
    await s.click(await button(s, 'Build my profile with AI'));
    await s.type(await fieldOf(s, 'Your role or title'), 'Data Scientist');
    await s.click(await button(s, 'Skip to review'));
    await s.click(await button(s, 'Save profile'));
    await xpath(s, '//*[normalize-space(.)="Profile ready"]', 'the profile ready');
    await s.click(await button(s, 'Continue'));

    await eventually('the persona step', async () => (await stepOf(s)) === 'persona');
    await s.click(await s.waitFor('button[data-template="negotiation"]'));
    await s.click(await button(s, 'Continue'));

    await eventually('the privacy step', async () => (await stepOf(s)) === 'privacy');
    const dashId = await eventually('the dashboard window', () => windowId(app.app.pid, 'Tavelin - Dashboard'));
    const mainId = await eventually('the overlay window', () => windowId(app.app.pid, 'Tavelin - AI Assistant'));
    await s.click(await s.waitFor('button[data-privacy="hidden"]'));
    // Both windows are kept out of captures at once, the overlay through shared storage.
    for (const id of [dashId, mainId]) {
      await eventually(`window ${id} protected`, async () => /_TAVELIN_CONTENT_PROTECTED\(CARDINAL\) = 1/.test(await xprop(['-id', id, '_TAVELIN_CONTENT_PROTECTED'])));
    }
    await s.click(await button(s, 'Continue'));

    await eventually('the tour', async () => (await stepOf(s)) === 'tour');
    for (let i = 0; i < 4; i++) await s.click(await button(s, 'Next'));
    await s.click(await button(s, 'Get started'));

    await s.waitFor('[data-testid="dashboard-frame"]', 15_000);
    assert.equal(new URL(await s.url()).pathname, '/chats');
    assert.equal(await storage(s, 'user_profile'), "I'm a Data Scientist.");
    assert.match(await storage(s, 'system_prompt'), /^You are my negotiation strategist in real time\./);
    assert.equal(await storage(s, 'onboarding_complete_v1'), '1');
    const personas = await s.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__TAVELIN_DATA__.getAllSystemPrompts().then((ps) => done(ps.map((p) => p.name)), (e) => done(String(e)));`,
    );
    assert.deepEqual(personas, ['Negotiation Strategist']);
    // The sidebar's setup alerts for profile and persona are gone.
    assert.equal(await s.executeSync("return document.querySelectorAll('[data-alert=profile], [data-alert=personas]').length;"), 0);

    // The server now holds the completion.
    const calls = await srv.control.requests({ path: '/rest/v1/rpc/set_my_onboarding' });
    assert.deepEqual(
      calls.map((r) => JSON.parse(r.body)),
      [{ p_complete: true }],
    );

    await s.switchToLabel('main');
    await s.waitFor('[data-testid="overlay-bar"]', 15_000);
  });

  test("a persona chosen on the personas page becomes the overlay window's persona", async () => {
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/personas`);
    await s.waitFor('[data-testid="persona-templates"]');
    await s.click(await s.waitFor('[data-testid="persona-templates"] input[placeholder="Search templates..."]'));
    await s.type(await s.find('[data-testid="persona-templates"] input[placeholder="Search templates..."]'), 'Meeting');
    await s.click(await s.waitFor('button[data-template="meeting-assistant"]'));
    await s.click(await button(s, 'Use this prompt'));
    await eventually('the template in use', async () => /In use/.test(await s.text(await s.find('button[data-template="meeting-assistant"]'))));
    const chosen = await storage(s, 'system_prompt');
    assert.match(chosen, /^You are my real-time meeting assistant\./);

    // The overlay's settings context holds the text the copilot layers on its base prompt.
    await s.switchToLabel('main');
    await eventually('the overlay following the choice', async () => (await storage(s, 'system_prompt')) === chosen);
    assert.equal(
      await storage(s, 'selected_persona_sync_id'),
      await s.executeAsync(
        `const done = arguments[arguments.length - 1];
       window.__TAVELIN_DATA__.select("SELECT sync_id FROM system_prompts WHERE name = 'Meeting Assistant'").then((r) => done(r[0].sync_id), (e) => done(String(e)));`,
      ),
    );
  });

  // The system message of the answer request for a line heard from the other side (the
  // background jobs ask the chat function too, with other messages).
  async function answerRequestFor(line) {
    const requests = await srv.control.requests({ path: '/functions/v1/chat' });
    const body = requests.map((r) => JSON.parse(r.body)).find((b) => b.messages.at(-1).content === `Them: ${line}`);
    return body ? body.messages[0] : null;
  }

  // The system message holds, after the copilot's own base prompt, one guidance block: its header
  // line, then exactly the persona's text as one part of the prompt.
  function assertGuidance(system, persona, other) {
    assert.equal(system.role, 'system');
    const content = system.content;
    // The base prompt names the section too; the block itself opens with its explanation in brackets.
    const at = content.indexOf('\n\nADDITIONAL GUIDANCE (');
    assert.ok(at > 0, `no persona guidance in the system prompt: ${content.slice(0, 400)}`);
    assert.equal(content.indexOf('ADDITIONAL GUIDANCE (', at + 3), -1, 'one guidance block');
    const start = content.indexOf('\n', at + 2) + 1;
    assert.equal(content.slice(start, start + persona.length), persona);
    assert.match(content.slice(start + persona.length), /^(\n\n|\s*$)/);
    if (other) assert.equal(content.includes(other), false, 'the persona chosen before is gone');
  }

  test("the next answer request carries the selected persona's text as its guidance, also after the choice changes", async () => {
    const meeting = await storage(s, 'system_prompt');
    await srv.control.script('stt', { status: 200, body: { transcript: 'Who owns the launch checklist?' } });
    await srv.control.script('chat', sse(['[ANSWER: Owner]\n', 'Priya owns it.']));
    await s.switchToLabel('main');
    await s.click(await s.waitFor('[data-testid="listen-toggle"]', 15_000));
    await eventually(
      'listening',
      async () => (await s.executeSync('return document.querySelector(\'[data-testid="listen-toggle"]\').getAttribute("aria-pressed");')) === 'true',
    );
    // The capture needs a moment before the null sink delivers its first samples.
    await sleep(1500);
    await speak('Who owns the launch checklist?', 'first');
    const first = await eventually('the first answer request', () => answerRequestFor('Who owns the launch checklist?'), 30_000);
    assertGuidance(first, meeting);

    // Another persona chosen on the personas page while the overlay listens.
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/personas`);
    const card = await xpath(s, '//li[@data-testid="persona-card"]//button[.//*[normalize-space(.)="Negotiation Strategist"]]', 'the negotiation persona');
    await s.click(card);
    const negotiation = await eventually('the negotiation persona in use', async () => {
      const text = await storage(s, 'system_prompt');
      return text !== meeting && text;
    });
    assert.match(negotiation, /^You are my negotiation strategist in real time\./);
    await s.switchToLabel('main');
    await eventually('the overlay following the choice', async () => (await storage(s, 'system_prompt')) === negotiation);

    await srv.control.script('stt', { status: 200, body: { transcript: 'Can you do better on the price?' } });
    await speak('Can you do better on the price?', 'second');
    const second = await eventually('the second answer request', () => answerRequestFor('Can you do better on the price?'), 30_000);
    assertGuidance(second, negotiation, meeting);
    await s.click(await s.find('[data-testid="listen-toggle"]'));
  });

  test('a second fresh profile of the same user skips onboarding', async () => {
    const second = await startTavelin({ profile: 'personas-second', env: srv.appEnv });
    try {
      const t = second.session;
      await signIn(t, srv, EMAIL, { onboarded: false });
      await t.waitFor('[data-testid="dashboard-frame"]', 15_000);
      assert.equal(await t.executeSync("return !!document.querySelector('[data-testid=onboarding]');"), false);
      assert.equal(await t.executeSync("return localStorage.getItem('onboarding_complete_v1');"), '1');
    } finally {
      await second.stop();
    }
  });
});
