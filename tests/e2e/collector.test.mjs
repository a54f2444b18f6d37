// Garbage collection on request, as the memory benchmark uses it: under automation, with the
// shell's collector extension loaded and a named pipe named, each write to the pipe has every
// window's web process collect its JavaScript garbage and answer with the heap's figures.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { collectionPipe } from '../../bench/shell/bare.mjs';
import { eventually } from './lib/eventually.mjs';
import { after, before, describe, test } from './lib/test.mjs';
import { startTavelin } from './lib/webdriver.mjs';

const EXTENSIONS = join(process.env.TAVELIN_E2E_BUILD ?? 'build', 'src/shell/web-extensions');

// The heap figures of every collection logged so far, by window, in order.
function collections(output) {
  const out = [];
  for (const m of output.matchAll(/javascript garbage collected window=(\S+) heap=("(?:[^"\\]|\\.)*")/g)) {
    out.push({ window: m[1], heap: JSON.parse(JSON.parse(m[2])) });
  }
  return out;
}

describe('garbage collection on request', () => {
  let run;
  let pipe;

  before(async () => {
    assert.ok(existsSync(EXTENSIONS), `${EXTENSIONS} is not built`);
    pipe = collectionPipe();
    run = await startTavelin({ profile: 'collector', env: { TAVELIN_WEB_EXTENSIONS: EXTENSIONS, TAVELIN_COLLECT_REQUESTS: pipe.path } });
  });

  after(async () => {
    await run?.stop();
    pipe?.remove();
  });

  // Asks once; resolves with the figures of the window `label` from that collection.
  async function collect(label) {
    const before = collections(run.app.output).length;
    pipe.request();
    const done = await eventually(
      () => {
        const now = collections(run.app.output).slice(before);
        return now.length >= 2 ? now : null;
      },
      { what: 'both windows collected', timeoutMs: 30_000 },
    );
    assert.deepEqual(done.map((c) => c.window).sort(), ['dashboard', 'main']);
    return done.find((c) => c.window === label).heap;
  }

  test('a collection gives back what the page dropped, and every window answers', async () => {
    const s = run.session;
    await s.switchTo(await s.switchToLabel('main'));
    // About 60 MB of small objects, held by the page.
    await s.executeSync('window.__held = Array.from({ length: 600000 }, (_, i) => ({ i, text: "x" + i, list: [i, i + 1] })); return true;');
    const holding = await collect('main');
    assert.ok(holding.heapSize > 40e6, `the heap holds what the page keeps: ${holding.heapSize} bytes`);
    assert.ok(holding.objectCount > 600000, `${holding.objectCount} objects`);
    await s.executeSync('delete window.__held; return true;');
    const dropped = await collect('main');
    assert.ok(holding.heapSize - dropped.heapSize > 30e6, `the dropped objects went: ${holding.heapSize} -> ${dropped.heapSize} bytes`);
  });
});
