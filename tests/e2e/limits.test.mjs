// What a page asks of the windows stays within what the toolkit and the watcher can take: a
// huge window size is cut, too many hit rectangles are refused, and the program keeps working.
import assert from 'node:assert/strict';
import { after, before, describe, test } from './lib/test.mjs';
import { APP_VERSION, startTavelin } from './lib/webdriver.mjs';

describe('limits on what pages ask', () => {
  let run;
  let s;

  before(async () => {
    run = await startTavelin({ profile: 'limits' });
    s = run.session;
  });

  after(async () => {
    await run?.stop();
  });

  test('a window size of four billion pixels is cut, and the program goes on', async () => {
    // GTK asserted on this once it reached the toolkit, and the call still reported success.
    await s.switchToLabel('dashboard');
    assert.deepEqual(await s.invoke('set_window_height', { height: 4_000_000_000 }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('get_app_version'), { ok: true, value: APP_VERSION });
    // The window manager keeps the window on the screen; the toolkit took the size without a word.
    const rect = await s.windowRect();
    assert.ok(rect.height <= 8192, `height ${rect.height}`);
    assert.doesNotMatch(run.app.output, /CRITICAL|assertion/, run.app.tail());
    assert.deepEqual(await s.invoke('set_window_size', { width: 1000, height: 700 }), { ok: true, value: null });
  });

  test('too many hit rectangles are refused with a clear error', async () => {
    await s.switchToLabel('main');
    const many = Array.from({ length: 100_000 }, (_, i) => [i % 600, 0, 1, 1]);
    assert.deepEqual(await s.invoke('set_overlay_hit_regions', { regions: many, forceAll: false }), {
      ok: false,
      error: 'Failed to set hit regions: 100000 rectangles, at most 256',
      errorType: 'string',
    });
    assert.deepEqual(await s.invoke('set_overlay_hit_regions', { regions: many.slice(0, 256), forceAll: false }), {
      ok: true,
      value: null,
    });
  });
});
