// The page bridge (src/shell/gtk/bridge.js) as JavaScript, over a stand-in for the web view's
// message handler and upload address: one settled answer per call, errors as plain strings,
// byte arguments uploaded before their call, calls kept in the order made, and events.
//   node --test tests/shell/bridge_script.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';

const SOURCE = readFileSync(new URL('../../src/shell/gtk/bridge.js', import.meta.url), 'utf8');
const SETTINGS = { global: '__TEST_BRIDGE__', label: 'main', upload: 'test://localhost/upload', handler: 'calls' };

// A deferred answer, settled by the test.
function later() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// A window as the program leaves it at document start, with the bridge injected the way the
// program injects it (the file, then the call with the settings). `answer(message)` is what the
// message handler's reply promise gives for a posted call; `uploaded(url, init)` what an upload
// request gives.
function page({ answer = () => ({ ok: true, value: null }), uploaded } = {}) {
  const posted = [];
  const uploads = [];
  const errors = [];
  const window = {
    webkit: {
      messageHandlers: {
        calls: {
          postMessage(message) {
            posted.push(message);
            return Promise.resolve().then(() => answer(message));
          },
        },
      },
    },
    fetch(url, init) {
      uploads.push({ url, init });
      if (uploaded) return uploaded(url, init);
      return Promise.resolve({ ok: true, text: () => Promise.resolve(`token-${uploads.length}`) });
    },
  };
  const console = { error: (e) => errors.push(e) };
  new Function('window', 'console', `${SOURCE}(${JSON.stringify(SETTINGS)});`)(window, console);
  return { bridge: window[SETTINGS.global], window, posted, uploads, errors, console };
}

// How a call settled: ['resolved', value] or ['rejected', reason].
function settled(promise) {
  return promise.then(
    (value) => ['resolved', value],
    (reason) => ['rejected', reason],
  );
}

describe('invoke', () => {
  it('answers each call once, with the reply value or the error as a plain string', async () => {
    const cases = [
      { name: 'a value', reply: { ok: true, value: { a: [1, 2] } }, want: ['resolved', { a: [1, 2] }] },
      { name: 'no value', reply: { ok: true }, want: ['resolved', null] },
      { name: 'JSON text', reply: { ok: true, json: '[{"n":1}]' }, want: ['resolved', [{ n: 1 }]] },
      { name: 'JSON text that does not parse', reply: { ok: true, json: '[{' }, want: ['rejected', 'malformed reply'] },
      { name: 'an error', reply: { ok: false, error: 'Failed to open: no such file' }, want: ['rejected', 'Failed to open: no such file'] },
      { name: 'an error without text', reply: { ok: false }, want: ['rejected', 'malformed reply'] },
      { name: 'nothing', reply: null, want: ['rejected', 'malformed reply'] },
      { name: 'a handler that fails', reply: Promise.reject(new Error('the view went away')), want: ['rejected', 'the view went away'] },
      { name: 'a handler that fails with a string', reply: Promise.reject('gone'), want: ['rejected', 'gone'] },
    ];
    for (const c of cases) {
      const { bridge, posted } = page({ answer: () => c.reply });
      const got = await settled(bridge.invoke('get_app_version'));
      assert.deepEqual(got, c.want, c.name);
      assert.equal(typeof got[1] === 'string' || got[0] === 'resolved', true, `${c.name}: rejected with a string`);
      assert.equal(posted.length, 1, c.name);
    }
  });

  it('sends the call as JSON text with its arguments in their order', async () => {
    const { bridge, posted } = page();
    await bridge.invoke('move_window', { step: 3, direction: 'up' });
    await bridge.invoke('get_app_version');
    assert.deepEqual(posted, ['{"cmd":"move_window","args":{"step":3,"direction":"up"}}', '{"cmd":"get_app_version","args":{}}']);
  });

  it('refuses arguments that cannot be written as JSON, with a string, without a call', async () => {
    const circular = {};
    circular.self = circular;
    const { bridge, posted } = page();
    for (const args of [{ n: 1n }, circular]) {
      const [how, reason] = await settled(bridge.invoke('x', args));
      assert.equal(how, 'rejected');
      assert.equal(typeof reason, 'string');
      assert.notEqual(reason, '');
    }
    assert.equal(posted.length, 0);
  });
});

describe('bytes', () => {
  it('uploads byte arguments first and names them in the call', async () => {
    const { bridge, posted, uploads } = page();
    const buffer = new Uint8Array([9, 8, 7, 6]).buffer;
    await bridge.invoke('write_file_bytes', {
      path: '/tmp/x',
      contents: new Uint8Array([1, 2, 3]),
      more: { head: buffer, tail: new DataView(buffer, 1, 2) },
    });
    assert.equal(uploads.length, 1, 'one upload for all of a call\'s bytes');
    assert.equal(uploads[0].url, 'test://localhost/upload?size=9');
    assert.equal(uploads[0].init.method, 'POST');
    assert.deepEqual([...uploads[0].init.body], [1, 2, 3, 9, 8, 7, 6, 8, 7]);
    assert.equal(posted.length, 1);
    const call = posted[0];
    assert.equal(call.upload, 'token-1');
    assert.deepEqual(call.sizes, [3, 4, 2]);
    assert.deepEqual(JSON.parse(call.json), {
      cmd: 'write_file_bytes',
      args: { path: '/tmp/x', contents: { '\u0000bytes': 0 }, more: { head: { '\u0000bytes': 1 }, tail: { '\u0000bytes': 2 } } },
    });
  });

  it('sends a call\'s only part without copying it', async () => {
    const { bridge, uploads } = page();
    const contents = new Uint8Array([4, 5, 6]).subarray(1);
    await bridge.invoke('write_file_bytes', { contents });
    assert.equal(uploads[0].url, 'test://localhost/upload?size=2');
    assert.equal(uploads[0].init.body.buffer, contents.buffer);
    assert.deepEqual([...uploads[0].init.body], [5, 6]);
  });

  it('rejects with the upload\'s answer, as a string, and never posts the call', async () => {
    const cases = [
      { name: 'refused with a text', response: { ok: false, text: () => Promise.resolve('the upload is too large') }, want: 'the upload is too large' },
      { name: 'refused without one', response: { ok: false, text: () => Promise.resolve('') }, want: 'the upload failed' },
      { name: 'not sent at all', response: Promise.reject(new TypeError('Load failed')), want: 'Load failed' },
    ];
    for (const c of cases) {
      const { bridge, posted } = page({ uploaded: () => Promise.resolve(c.response) });
      assert.deepEqual(await settled(bridge.invoke('write_file_bytes', { contents: new Uint8Array([1]) })), ['rejected', c.want], c.name);
      assert.equal(posted.length, 0, c.name);
    }
  });

  it('keeps the calls after an upload behind it, and goes on after a failed one', async () => {
    const pending = [];
    const { bridge, posted } = page({
      uploaded: () => {
        const d = later();
        pending.push(d);
        return d.promise;
      },
    });
    const first = settled(bridge.invoke('write_file_bytes', { contents: new Uint8Array([1]) }));
    const second = settled(bridge.invoke('get_app_version'));
    const third = settled(bridge.invoke('write_file_bytes', { contents: new Uint8Array([2]) }));
    await new Promise((r) => setTimeout(r, 10));
    assert.equal(posted.length, 0, 'nothing overtakes the call waiting for its upload');
    pending[0].resolve({ ok: false, text: () => Promise.resolve('no room') });
    assert.deepEqual(await first, ['rejected', 'no room']);
    assert.deepEqual(await second, ['resolved', null]);
    await new Promise((r) => setTimeout(r, 10));
    pending[1].resolve({ ok: true, text: () => Promise.resolve('t2') });
    assert.deepEqual(await third, ['resolved', null]);
    assert.deepEqual(posted.map((m) => (typeof m === 'string' ? JSON.parse(m).cmd : m.upload)), ['get_app_version', 't2']);
    // With nothing waiting any more, a call goes out at once again.
    bridge.invoke('get_app_version');
    assert.equal(posted.length, 3);
  });
});

describe('events', () => {
  it('delivers to each listener until it unlistens, once', async () => {
    let next = 41;
    const { bridge, posted, errors } = page({
      answer: (m) => {
        const call = JSON.parse(m);
        return { ok: true, value: call.cmd === 'plugin:event|listen' ? ++next : null };
      },
    });
    const seen = [];
    const unlistenA = await bridge.listen('tick', (e) => seen.push(['a', e]));
    await bridge.listen('tick', () => {
      throw new Error('a broken listener');
    });
    await bridge.listen('tock', (e) => seen.push(['c', e]));
    bridge._deliver('tick', { n: 1 });
    assert.deepEqual(seen, [['a', { event: 'tick', id: 42, payload: { n: 1 } }]]);
    assert.equal(errors.length, 1, 'a listener that throws is reported and the others still run');

    assert.equal(await unlistenA(), null);
    assert.equal(await unlistenA(), null);
    bridge._deliver('tick', { n: 2 });
    assert.equal(seen.length, 1);
    const unlistens = posted.map((m) => JSON.parse(m)).filter((c) => c.cmd === 'plugin:event|unlisten');
    assert.deepEqual(unlistens, [{ cmd: 'plugin:event|unlisten', args: { event: 'tick', eventId: 42 } }]);

    await bridge.emit('tick');
    assert.deepEqual(JSON.parse(posted.at(-1)), { cmd: 'plugin:event|emit', args: { event: 'tick', payload: null } });
    assert.deepEqual(await settled(bridge.listen('tick', 'not a function')), ['rejected', 'listen needs a handler function']);
  });
});

describe('the global', () => {
  it('is the first bridge injected, frozen and not replaceable', () => {
    const { window, bridge, console } = page();
    assert.equal(bridge.label, 'main');
    assert.ok(Object.isFrozen(bridge));
    assert.throws(() => {
      'use strict';
      window[SETTINGS.global] = {};
    }, TypeError);
    new Function('window', 'console', `${SOURCE}(${JSON.stringify({ ...SETTINGS, label: 'other' })});`)(window, console);
    assert.equal(window[SETTINGS.global], bridge);
  });
});
