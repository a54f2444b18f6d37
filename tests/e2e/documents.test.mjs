// The document memory in the real program with the local server (its "embeddings" going to a
// loopback stand-in of the provider, "chat", "websearch" and "firecrawl-scrape" scripted): a text
// file and a PDF résumé added through the real file chooser, the formatted body kept and edited in
// the viewer, the numbered context block in the overlay chat's and the recap chat's requests, a
// file switched off, a moved file re-imported, a removal, and the research walkthrough to
// "Research ready".
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { eventually as poll } from './lib/eventually.mjs';
import { clickInBar } from './lib/overlayBar.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, WebDriverError, keepArtifact, xdotool } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const EMAIL = 'files@example.com';
const ORIGIN = 'tavelin://localhost';
const HEADER = '--- Retrieved context (use if relevant; ignore if not). When you use a numbered source, cite it inline with its [n]. ---';
const DIR = mkdtempSync(join(tmpdir(), 'tavelin-documents-'));

const run = promisify(execFile);

// Speaks `text` into the default sink, the one the overlay's system-audio capture listens to.
async function speak(text) {
  const wav = join(DIR, `speech-${Date.now()}.wav`);
  await run('espeak-ng', ['-w', wav, text], { timeout: 20_000 });
  await run('paplay', ['--device=speakers', wav], { timeout: 30_000 });
}

function eventually(what, fn, timeoutMs = 15_000) {
  return poll(fn, { what, timeoutMs, intervalMs: 100, retries: (err) => err instanceof WebDriverError });
}

// Words hashed into 64 dimensions: texts that share words are similar.
function wordVector(text) {
  const v = new Array(64).fill(0);
  for (const word of text.toLowerCase().match(/[a-z0-9]+/g) ?? []) {
    let h = 0;
    for (const ch of word) h = (h * 31 + ch.charCodeAt(0)) >>> 0;
    v[h % 64] += 1;
  }
  return v;
}

async function startProvider() {
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const input = [JSON.parse(body || '{}').input].flat();
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({ data: input.map((t, index) => ({ index, embedding: wordVector(t) })) }));
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

// A one-page PDF whose lines are drawn at the given points (Helvetica), with a correct table.
function pdf(lines) {
  const esc = (s) => s.replace(/[\\()]/g, (c) => `\\${c}`);
  const content = lines.map(([x, y, t]) => `BT /F1 11 Tf ${x} ${y} Td (${esc(t)}) Tj ET`).join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${Buffer.byteLength(content)} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  ];
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((o, i) => {
    offsets.push(Buffer.byteLength(out));
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out);
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

function sse(texts) {
  return {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
    pieces: [...texts.map((t) => ({ data: `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n` })), { data: 'data: [DONE]\n\n' }],
  };
}

describe('the files page', () => {
  let provider;
  let srv;
  let app;
  let s;
  const notes = join(DIR, 'kafka-notes.txt');
  const resume = join(DIR, 'resume.pdf');

  const textOf = (css) => s.executeSync('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [css]);
  const storage = (key) => s.executeSync('return localStorage.getItem(arguments[0]);', [key]);
  const labels = () => s.executeSync("return [...document.querySelectorAll('[data-testid=file-label]')].map((e) => e.textContent);");
  const entry = (label) => `//li[.//*[@data-testid="file-label" and normalize-space(.)=${JSON.stringify(label)}]]`;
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
  // How far the open dialog's content reaches past its width (a scroll bar sideways).
  const dialogOverflow = () => s.executeSync('const d = document.querySelector("[role=dialog]"); return d ? d.scrollWidth - d.clientWidth : null;');
  const toastShown = (title) => eventually(`the toast "${title}"`, async () => (await textOf('body'))?.includes(title));
  async function chatRequestWith(content) {
    const requests = await srv.control.requests({ path: '/functions/v1/chat' });
    return requests.map((r) => JSON.parse(r.body)).find((b) => b.messages.at(-1).content === content) ?? null;
  }

  // Asks the overlay's chat column. The panel opens once listening hears something: a line is
  // spoken into the sink the capture listens to (its transcript scripted), then the question is
  // typed into the chat column; listening stops again afterwards.
  async function askOverlay(question) {
    await s.switchToLabel('main');
    await s.waitFor('[data-testid="listen-toggle"]', 20_000);
    await srv.control.script('stt', { status: 200, body: { transcript: 'Shall we look at the platform numbers?' } });
    await clickInBar(s, '[data-testid="listen-toggle"]');
    await eventually(
      'listening',
      async () => (await s.executeSync('return document.querySelector(\'[data-testid="listen-toggle"]\').getAttribute("aria-pressed");')) === 'true',
    );
    // The capture needs a moment before the null sink delivers its first samples.
    await sleep(1500);
    await speak('Shall we look at the platform numbers?');
    const chatButton = await s.waitFor('button[aria-label="Chat with data"]', 30_000);
    if (!(await s.executeSync('return !!document.querySelector(\'[data-testid="chat-column"]\');'))) await s.click(chatButton);
    await s.type(await s.waitFor('[data-testid="chat-column"] textarea'), `${question}\uE007`);
    const request = await eventually('the overlay chat request', () => chatRequestWith(question));
    await clickInBar(s, '[data-testid="listen-toggle"]');
    return request;
  }

  before(async () => {
    writeFileSync(notes, 'Kafka notes\n\nOur kafka retention is seven days and the consumer lag alarm fires at ten thousand messages.\n');
    writeFileSync(
      resume,
      pdf([
        [72, 720, 'JANE DOE'],
        [72, 690, 'SKILLS'],
        [72, 672, '\x95 Python'],
        [92, 656, 'o Flask'],
        [72, 626, 'EXPERIENCE'],
        [72, 608, 'Senior Engineer, Acme'],
        [72, 592, 'Jan 2020 - Present'],
        [72, 576, '\x95 Built the billing pipeline'],
      ]),
    );
    provider = await startProvider();
    ({
      srv,
      run: app,
      s,
    } = await startWithServer({
      profile: 'documents',
      email: EMAIL,
      server: { env: { TAVELIN_AI_BASE_URL: provider.url, TAVELIN_AI_API_KEY: 'sk-e2e' } },
    }));
  });

  after(async () => {
    await app?.stop();
    await srv?.stop();
    await provider?.close();
    rmSync(DIR, { recursive: true, force: true });
  });

  test('adds a text file and a PDF through the file chooser; the PDF reads as headings and nested lists', async () => {
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/memory`);
    await s.waitFor('[data-testid="files-page"]', 20_000);
    for (const path of [notes, resume]) {
      await s.click(await button('Upload files'));
      const dialog = await eventually('the file chooser', async () => (await xdotool(['search', '--name', '^Add files$']).catch(() => '')).trim().split('\n')[0]);
      await xdotool(['windowactivate', '--sync', dialog]).catch(() => {});
      await sleep(400);
      await xdotool(['key', 'ctrl+l']);
      await sleep(250);
      await xdotool(['type', '--delay', '5', path]);
      await sleep(250);
      await xdotool(['key', 'Return']);
      await toastShown('Added 1 file');
    }
    await eventually('both in the list', async () => (await labels()).length === 2);
    assert.deepEqual((await labels()).sort(), ['kafka-notes.txt', 'resume.pdf']);
    const bodies = JSON.parse(await storage('file_document_bodies_v1'));
    assert.equal(
      bodies[resume],
      '# JANE DOE\n\n## SKILLS\n\n- Python\n  - Flask\n\n## EXPERIENCE\n\n### Senior Engineer, Acme · Jan 2020 - Present\n\n- Built the billing pipeline',
    );
    assert.deepEqual(JSON.parse(await storage('file_document_format_v1')), { [notes]: 2, [resume]: 2 });

    await s.click(await button('View contents', entry('resume.pdf')));
    // Rendered, not the plain text shown while the renderer loads (the dialog's buttons move then).
    await eventually('the formatted body', async () => (await textOf('[data-testid="file-body"] h3')) === 'Senior Engineer, Acme · Jan 2020 - Present');
    assert.equal(await dialogOverflow(), 0);
    keepArtifact('documents-viewer.png', await s.screenshot());

    // Edited in the viewer: the saved body, what the memory holds and what the viewer shows.
    await s.click(await button('Edit'));
    await s.type(await s.waitFor('[role="dialog"] .ProseMirror'), '\uE009\uE010\uE009\uE007Mentored two interns');
    await s.click(await button('Save changes'));
    await toastShown('Saved');
    const edited = JSON.parse(await storage('file_document_bodies_v1'))[resume];
    // The editor writes its own Markdown ("-   " items, loose lists); what was there stays.
    assert.match(edited, /^# JANE DOE\n\n## SKILLS\n[^]*Flask[^]*## EXPERIENCE[^]*Built the billing pipeline\n\nMentored two interns$/, edited);
    await eventually('the edited body shown', async () => (await textOf('[data-testid="file-body"]'))?.includes('Mentored two interns'));
    const chunks = await s.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__TAVELIN_DATA__.select('SELECT content FROM memories WHERE source = ? AND deleted_at IS NULL', [arguments[0]]).then((r) => done(r.map((m) => m.content).join(' ')), (e) => done(String(e)));`,
      [resume],
    );
    assert.ok(chunks.includes('Mentored two interns'), chunks);
    await s.request('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'k',
          actions: [
            { type: 'keyDown', value: '\uE00C' },
            { type: 'keyUp', value: '\uE00C' },
          ],
        },
      ],
    });
  });

  test('the overlay chat and the recap chat send the numbered context block', async () => {
    await srv.control.script('chat', sse(['Seven days.']));
    const overlay = await askOverlay('What is our kafka retention?');
    const system = overlay.messages[0].content;
    assert.ok(system.includes(HEADER), system.slice(0, 600));
    assert.match(system, /Relevant files \(cite with \[n\]\):\n\[1\] \(File: kafka-notes\.txt\) Kafka notes Our kafka retention is seven days/);
    assert.ok(system.includes('--- End retrieved context ---'));

    await s.switchToLabel('dashboard');
    const id = `conv_${Date.now()}_e2edocs`;
    const saved = await s.executeAsync(
      `const [id, done] = arguments;
       window.__TAVELIN_DATA__.saveConversation({ id, title: 'Ops sync', createdAt: Date.now(), updatedAt: Date.now(),
         messages: [{ id: 'msg_' + Date.now() + '_user', role: 'user', content: 'We talked about kafka.', timestamp: Date.now() }] })
         .then(() => done(true), (e) => done(String(e)));`,
      [id],
    );
    assert.equal(saved, true);
    await srv.control.script('chat', sse(['Seven days, per your notes.']));
    await s.navigate(`${ORIGIN}/chats/view/${id}`);
    await s.type(await s.waitFor('textarea[aria-label="Type a message..."]', 20_000), 'How long is kafka retention?\uE007');
    const recap = await eventually('the recap chat request', () => chatRequestWith('How long is kafka retention?'));
    assert.match(recap.messages[0].content, /\[1\] \(File: kafka-notes\.txt\) Kafka notes Our kafka retention/);
  });

  test('a file switched off is not cited; a moved file cannot be re-imported; a removed one is gone', async () => {
    await s.switchToLabel('dashboard');
    await s.navigate(`${ORIGIN}/memory`);
    await s.waitFor('[data-testid="files-list"]', 20_000);
    await s.click(await xpath(`${entry('kafka-notes.txt')}//button[@role="switch"]`, 'the switch'));
    await toastShown('File turned off');
    assert.deepEqual(JSON.parse(await storage('file_selection_v1')), { [notes]: false });
    assert.ok((await textOf('[data-testid="files-list"]')).includes('not in use'));

    await srv.control.script('chat', sse(['Not in your files.']));
    await s.switchToLabel('main');
    await eventually('the overlay following the switch', async () => (await storage('file_selection_v1')) === JSON.stringify({ [notes]: false }));
    const request = await askOverlay('Kafka retention again?');
    assert.ok(!request.messages[0].content.includes('kafka-notes.txt'), 'a file switched off is never cited');

    await s.switchToLabel('dashboard');
    renameSync(notes, `${notes}.moved`);
    await s.click(await button('Re-import and reformat', entry('kafka-notes.txt')));
    await toastShown("The original file isn't at that location any more. Upload it again.");

    await s.click(await button('Remove', entry('kafka-notes.txt')));
    await s.click(await xpath('//*[@role="dialog"]//button[normalize-space(.)="Remove"]', 'the confirmation'));
    await toastShown('File removed');
    await eventually('the entry gone', async () => !(await labels()).includes('kafka-notes.txt'));
    const rows = await s.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__TAVELIN_DATA__.select('SELECT COUNT(*) AS n FROM memories WHERE source = ? AND deleted_at IS NULL', [arguments[0]]).then((r) => done(r[0].n), (e) => done(String(e)));`,
      [notes],
    );
    assert.equal(rows, 0);
    assert.deepEqual(JSON.parse(await storage('file_selection_v1')), {});
  });

  test('the research walkthrough runs to "Research ready" and opens the briefing', async () => {
    await srv.control.script('websearch', {
      status: 200,
      body: { data: { web: [{ title: 'Acme interviews', url: 'https://acme.example/interviews', markdown: 'Acme runs four rounds.' }] } },
    });
    await srv.control.script(
      'chat',
      sse([`# Acme interview prep\n\n## Interview process & stages\n\n- Four rounds, including system design.\n${'More detail. '.repeat(8)}`]),
    );
    await s.switchToLabel('dashboard');
    await s.click(await button('Research walkthrough'));
    await s.click(await s.waitFor('button[data-subject="interview"]'));
    await s.click(await button('Next'));
    await s.type(await xpath('//label[normalize-space(.)="Company"]/following-sibling::input[1]', 'the company field'), 'Acme');
    await s.type(await xpath('//label[normalize-space(.)="Role you\'re interviewing for"]/following-sibling::input[1]', 'the role field'), 'Platform Engineer');
    for (let i = 0; i < 3; i++) await s.click(await button('Next'));
    await eventually('the review step', async () => (await textOf('[data-testid="research-review"]'))?.includes('About · Interview prep · Acme · Platform Engineer'));
    assert.equal(await dialogOverflow(), 0);
    await s.click(await button('Start research'));
    await toastShown('Research started');
    await toastShown('Research ready');
    await eventually('the briefing open', async () => (await textOf('[data-testid="file-body"]'))?.includes('Four rounds, including system design.'));
    assert.ok((await labels()).includes('Interview prep · Acme · Platform Engineer'));
    assert.equal(await s.executeSync("return document.querySelector('[data-tab=research]').getAttribute('aria-selected');"), 'true');
    keepArtifact('documents-research.png', await s.screenshot());
  });
});
