// The system-design workbench in the real program: a drawing made with the pointer and the
// keyboard through WebDriver reaches Check as its text inventory with a PNG of it, the local
// server's scripted "chat" grades it and the verdict shows with its hint diagram, which goes onto
// the canvas; Download PNG writes the picture where the save dialog (answered with xdotool) says;
// a draft too large for its limit opens again as drawn. The canvas is a chunk of its own, runs
// under the page's content policy and draws with fonts the program serves.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { eventually as poll } from './lib/eventually.mjs';
import { canvasHand } from './lib/drawing.mjs';
import { decodePng } from './lib/png.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { TAVELIN_BIN, keepArtifact, xdotool } from './lib/webdriver.mjs';
import { startWithServer } from './lib/withServer.mjs';

assert.ok(TAVELIN_BIN, 'TAVELIN_BIN must name the tavelin binary (tests/e2e/run.sh sets it)');

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const EMAIL = 'design-e2e@example.com';
const QUESTION = 'Design a URL shortener.';
// One face of the hand-drawn font, as the package ships it.
const EXCALIFONT = readdirSync(path.join(ROOT, 'web/node_modules/@excalidraw/excalidraw/dist/prod/fonts/Excalifont'))[0];

const eventually = (what, check, timeoutMs = 30_000) => poll(check, { what, timeoutMs, intervalMs: 100 });

function builtModule(source) {
  const manifest = JSON.parse(readFileSync(path.join(ROOT, 'web/dist/.vite/manifest.json'), 'utf8'));
  const entry = manifest[source];
  assert.ok(entry, `${source} is not in the web build's manifest`);
  return `/${entry.file}`;
}

function sse(texts) {
  return {
    status: 200,
    headers: { 'Content-Type': 'text/event-stream' },
    pieces: [...texts.map((t) => ({ data: `data: ${JSON.stringify({ choices: [{ delta: { content: t } }] })}\n\n` })), { data: 'data: [DONE]\n\n' }],
  };
}

const VERDICT = {
  passed: false,
  score: 2,
  feedback: 'Two boxes and one arrow: add storage and a cache for the redirects.',
  strengths: ['✓ Clear API entry point'],
  improvements: ['No datastore for the short codes'],
  hints: ['Where do the codes live?', 'What serves the hot links?'],
  hintDiagrams: ['flowchart LR\n  API --> DB["Key-value store"]'],
  modelAnswer: '### 1. Requirements & scale\n\nReads dominate writes.',
};

describe('the system-design workbench', () => {
  let srv;
  let app;
  let s;
  let assetPathBefore;

  let hand;
  const probe = (expr) => s.executeSync(`const m = window.__design; return ${expr};`);

  // Mounts the workbench afresh over the page, opening `initialSceneJson` when given.
  async function mount(initialSceneJson) {
    const mounted = await s.executeAsync(
      `const [modulePath, question, initialSceneJson, done] = arguments;
       import(modulePath).then((m) => {
         window.__design?.unmount();
         document.getElementById('design-probe')?.remove();
         const host = document.createElement('div');
         host.id = 'design-probe';
         host.style.cssText = 'position:fixed;inset:0;z-index:5000;background:var(--color-bg)';
         document.body.appendChild(host);
         window.__design = m.mountDesignWorkbench(host, { question, initialSceneJson: initialSceneJson ?? undefined });
         done(true);
       }, (e) => done(String(e)));`,
      [builtModule('src/practice/design/standalone.tsx'), QUESTION, initialSceneJson ?? null],
    );
    assert.equal(mounted, true);
    await s.waitFor('#design-probe .excalidraw canvas', 30_000);
  }

  before(async () => {
    ({ srv, run: app, s } = await startWithServer({ profile: 'design', email: EMAIL }));
    hand = canvasHand(s, '#design-probe');
    await s.switchToLabel('dashboard');
    // The dashboard as it first loaded, before any workbench opened: the canvas module, which
    // names the fonts' address when it runs, has not run.
    assetPathBefore = await s.executeSync('return window.EXCALIDRAW_ASSET_PATH === undefined ? null : window.EXCALIDRAW_ASSET_PATH;');
    await mount();
  });

  after(async () => {
    await app?.stop();
    await srv?.stop();
  });

  test('the canvas is a chunk of its own, loaded only when the workbench opens', async () => {
    const manifest = JSON.parse(readFileSync(path.join(ROOT, 'web/dist/.vite/manifest.json'), 'utf8'));
    const canvas = manifest['src/practice/design/DesignCanvas.tsx'];
    assert.ok(canvas?.isDynamicEntry, 'the canvas is loaded on demand');
    // Nothing the page loads up front (the entry and its static imports) holds it.
    const upFront = new Set();
    const walk = (key) => {
      if (upFront.has(key)) return;
      upFront.add(key);
      for (const k of manifest[key]?.imports ?? []) walk(k);
    };
    walk('index.html');
    assert.ok(![...upFront].some((k) => manifest[k].file === canvas.file || /excalidraw/i.test(k)), "the page's first load holds no part of the canvas");
    assert.equal(assetPathBefore, null);
    assert.match(await s.executeSync('return window.EXCALIDRAW_ASSET_PATH;'), /^\/vendor\/excalidraw\/[\d.]+\/$/);
  });

  test('two labelled boxes and an arrow reach Check as the inventory with a picture, and the verdict shows', async () => {
    await s.executeSync(
      'window.__cspViolations = []; document.addEventListener("securitypolicyviolation", (e) => window.__cspViolations.push(e.blockedURI + " " + e.violatedDirective)); return true;',
    );
    keepArtifact('design-open.png', await s.screenshot());
    const area = await s.elementRect(await s.find('#design-probe [data-testid="design-canvas"]'));
    const left = { x: area.x + area.width * 0.25, y: area.y + area.height * 0.45, w: 160, h: 80 };
    const right = { x: area.x + area.width * 0.6, y: area.y + area.height * 0.45, w: 160, h: 80 };
    await hand.rectangle(left, 'API');
    await hand.rectangle(right, 'api');
    // The boxes as drawn (a hand's drag ends where it ends), from the workbench's draft, in the
    // page's coordinates (the view is not scrolled or zoomed).
    const boxes = await eventually('both boxes in the draft', async () => {
      const draft = await probe('m.drafts.filter(Boolean).at(-1) || null');
      const found = draft ? JSON.parse(draft.sceneJson).elements.filter((e) => e.type === 'rectangle') : [];
      return found.length === 2 ? found.sort((a, b) => a.x - b.x) : null;
    });
    const at = (sceneX, sceneY) => ({ x: area.x + sceneX, y: area.y + sceneY });
    const [a, b] = boxes;
    await hand.tool('arrow');
    // From near one box's edge to near the other's, where an unfilled shape takes the binding.
    await hand.drag(at(a.x + a.width - 6, a.y + a.height / 2), at(b.x + 6, b.y + b.height / 2));
    await hand.keys('\uE00C');
    await eventually('the shape count', async () => (await s.text(await s.find('[data-testid="design-shapes"]'))) === '3 shapes');
    keepArtifact('design-drawn.png', await s.screenshot());

    await srv.control.clearRequests();
    await srv.control.script('chat', sse([JSON.stringify(VERDICT).slice(0, 40), JSON.stringify(VERDICT).slice(40)]));
    await s.click(await s.find('[data-testid="design-check"]'));
    const submission = await eventually('the submission', () => probe('m.submissions[0] || null'));
    const drawn = JSON.parse(submission.sceneJson).elements.map((e) => ({
      type: e.type,
      x: Math.round(e.x),
      y: Math.round(e.y),
      w: Math.round(e.width),
      h: Math.round(e.height),
      text: e.text,
      start: e.startBinding?.elementId,
      end: e.endBinding?.elementId,
    }));
    assert.equal(submission.elementSummary, 'Components:\n- API\n\nConnections:\n- API → api', JSON.stringify({ drawn, left, right }));
    assert.ok(submission.imageBase64, 'the submission carries a picture');
    const png = decodePng(Buffer.from(submission.imageBase64, 'base64'));
    assert.ok(png.width > 2 * 160 && png.height >= 80, `a picture of both boxes (${png.width}×${png.height})`);
    const scene = JSON.parse(submission.sceneJson);
    assert.equal(scene.elements.filter((e) => !e.isDeleted).length, 5);

    const requests = await eventually('the grading request', async () => {
      const all = await srv.control.requests({ path: '/functions/v1/chat' });
      return all.length > 0 ? all : null;
    });
    const body = JSON.parse(requests.at(-1).body);
    const user = body.messages.at(-1);
    const text = user.content.find((p) => p.type === 'text').text;
    assert.match(text, /DIAGRAM SHAPE INVENTORY:\n"""\nComponents:\n- API\n\nConnections:\n- API → api\n"""/);
    assert.match(text, /A PNG of the candidate's whiteboard is attached\./);
    assert.equal(user.content.find((p) => p.type === 'image_url').image_url.url, `data:image/png;base64,${submission.imageBase64}`);

    await s.waitFor('[data-testid="design-feedback"]', 20_000);
    assert.equal(await s.text(await s.find('[data-testid="design-check"]')), 'Re-check');
    assert.equal(await s.text(await s.find('[data-testid="design-score"]')), '2/5');
    const hint = await s.text(await s.find('[data-testid="design-hint"]'));
    assert.match(hint, /Where do the codes live\?/);
    await s.waitFor('[data-testid="design-hint"] [aria-label="Mermaid chart"] svg', 20_000);
    keepArtifact('design-verdict.png', await s.screenshot());

    // The hint's diagram goes onto the canvas beside the drawing: two boxes and their arrow.
    const buttons = await s.findAll('[data-testid="design-hint"] button');
    let add = null;
    for (const b of buttons) if ((await s.text(b)) === 'Add to canvas') add = b;
    assert.ok(add, 'the hint diagram has its Add to canvas button');
    await s.click(add);
    await eventually('the diagram on the canvas', async () => (await s.text(await s.find('[data-testid="design-shapes"]'))) === '6 shapes');
    keepArtifact('design-hint-added.png', await s.screenshot());

    assert.deepEqual(await s.executeSync('return window.__cspViolations;'), []);
    // The hand-drawn face of the labels is loaded, from the program: the canvas's only other
    // address for it is a public CDN, which the page's policy refuses.
    const faces = await s.executeSync('return [...document.fonts].filter((f) => f.family.replace(/"/g, "") === "Excalifont" && f.status === "loaded").length;');
    assert.ok(faces > 0, "the labels' font is loaded");
    const font = await s.executeAsync(
      `const done = arguments[0];
       const file = ${JSON.stringify(EXCALIFONT)};
       fetch(window.EXCALIDRAW_ASSET_PATH + 'fonts/Excalifont/' + file)
         .then(async (r) => done({ status: r.status, type: r.headers.get('content-type'), size: (await r.arrayBuffer()).byteLength }), (e) => done(String(e)));`,
    );
    assert.deepEqual({ status: font.status, type: font.type }, { status: 200, type: 'font/woff2' });
    assert.ok(font.size > 1000);
  });

  test('Download PNG writes the picture where the save dialog says', async () => {
    const target = path.join(app.env.HOME, 'design-saved.png');
    rmSync(target, { force: true });
    const download = await s.findAll('#design-probe button');
    let button = null;
    for (const b of download) if ((await s.text(b)) === 'Download PNG') button = b;
    assert.ok(button, 'the Download PNG button');
    await s.click(button);
    const dialog = await eventually('the save dialog', async () => {
      const found = (await xdotool(['search', '--name', 'Save']).catch(() => '')).trim().split('\n')[0];
      return found || null;
    });
    await xdotool(['windowactivate', '--sync', dialog]).catch(() => {});
    await sleep(400);
    await xdotool(['key', 'ctrl+a']);
    await sleep(150);
    await xdotool(['type', '--delay', '5', target]);
    await sleep(250);
    await xdotool(['key', 'Return']);
    await eventually('the saved file', () => existsSync(target) && readFileSync(target).length > 0);
    const png = decodePng(readFileSync(target));
    assert.ok(png.width > 320, `a picture of the drawing (${png.width}×${png.height})`);
    const toastText = await eventually('the toast', () => s.executeSync('return document.body.innerText.includes("PNG downloaded") ? document.body.innerText : null;'));
    assert.match(toastText, new RegExp(`Saved to ${target.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
  });

  test('a draft too large for its limit is kept as whole elements and opens again as drawn', async () => {
    // 150 notes of 1,000 characters: the scene is larger than a draft holds.
    const notes = Array.from({ length: 150 }, (_, i) => ({
      id: `note-${i}`,
      type: 'text',
      x: (i % 10) * 400,
      y: Math.floor(i / 10) * 200,
      width: 380,
      height: 180,
      angle: 0,
      strokeColor: '#1e1e1e',
      backgroundColor: 'transparent',
      fillStyle: 'solid',
      strokeWidth: 2,
      strokeStyle: 'solid',
      roughness: 1,
      opacity: 100,
      groupIds: [],
      frameId: null,
      roundness: null,
      seed: i + 1,
      version: 1,
      versionNonce: i + 1,
      isDeleted: false,
      boundElements: null,
      updated: 1,
      link: null,
      locked: false,
      fontSize: 20,
      fontFamily: 5,
      text: `${i} ${'x'.repeat(995)}`,
      originalText: `${i} ${'x'.repeat(995)}`,
      textAlign: 'left',
      verticalAlign: 'top',
      containerId: null,
      autoResize: true,
      lineHeight: 1.25,
    }));
    await mount(JSON.stringify({ type: 'excalidraw', version: 2, source: 'test', elements: notes, appState: { viewBackgroundColor: '#ffffff' }, files: {} }));
    await eventually('all notes on the canvas', async () => (await s.text(await s.find('[data-testid="design-shapes"]'))) === '150 shapes');
    const draft = await eventually('the draft', () => probe('m.drafts.filter(Boolean).at(-1) || null'));
    assert.ok(draft.sceneJson.length <= 120_000, `the draft's scene holds ${draft.sceneJson.length} characters`);
    const kept = JSON.parse(draft.sceneJson).elements;
    assert.ok(kept.length > 20 && kept.length < 150, `${kept.length} whole notes kept`);
    assert.deepEqual(
      kept.map((e) => e.id),
      notes.slice(0, kept.length).map((e) => e.id),
    );
    assert.ok(kept.every((e) => e.originalText.length === e.originalText.trim().length && e.originalText.endsWith('x')));

    await mount(draft.sceneJson);
    await eventually('the reopened draft', async () => (await s.text(await s.find('[data-testid="design-shapes"]'))) === `${kept.length} shapes`);
  });
});
