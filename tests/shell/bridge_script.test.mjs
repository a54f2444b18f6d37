// The page bridge (src/shell/gtk/bridge.js, the page's half, and src/shell/gtk/bridge_world.js,
// the half that holds the message handler) as JavaScript, over stand-ins for the web view's
// document, message handler, frames and upload address: one settled answer per call, errors as
// plain strings, byte arguments uploaded before their call, calls kept in the order made,
// events, and nothing reaching the handler but through the page's own half.
//   node --test tests/shell/bridge_script.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';

const PAGE_HALF = readFileSync(new URL('../../src/shell/gtk/bridge.js', import.meta.url), 'utf8');
const WORLD_HALF = readFileSync(new URL('../../src/shell/gtk/bridge_world.js', import.meta.url), 'utf8');
const ORIGIN = 'test://localhost';
const CHANNEL = 'test-bridge';
const SETTINGS = {
  global: '__TEST_BRIDGE__',
  label: 'main',
  upload: 'test://localhost/upload',
  download: 'test://localhost/reply',
  origin: ORIGIN,
  channel: CHANNEL,
};
const WORLD_SETTINGS = { origin: ORIGIN, handler: 'calls', channel: CHANNEL };

// A deferred answer, settled by the test.
function later() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// The parts of the DOM the two halves use. Both worlds see the same nodes.
class FakeNode extends EventTarget {
  constructor() {
    super();
    this.attributes = new Map();
  }
  setAttribute(name, value) {
    this.attributes.set(name, String(value));
  }
}
class FocusEvent extends Event {
  constructor(type, init = {}) {
    super(type, init);
    this.relatedTarget = init.relatedTarget ?? null;
  }
}
const securityError = () => new Error('Blocked a frame from accessing a cross-origin frame.');

// A child frame. One of the page's own origin (holding `href`) lets the page in until it has
// been sent elsewhere; one of another origin never does.
function childFrame({ own, href = 'about:srcdoc' }) {
  const element = new FakeNode();
  const frame = {
    element,
    emptiedTo: null,
    looks: 0,
    arrived: false,
    get frameElement() {
      if (!own || frame.arrived) throw securityError();
      return element;
    },
    location: {
      get href() {
        frame.looks++;
        if (!own || frame.arrived) throw securityError();
        return href;
      },
      // The navigation takes a while: until `arrive()`, the frame still holds its document.
      replace(url) {
        frame.emptiedTo = url;
      },
    },
    arrive() {
      frame.arrived = true;
    },
  };
  return frame;
}

// A page as the program leaves it at document start, with the two halves injected the way the
// program injects them (each file, then the call with its settings), each in a world of its own:
// the page's world has no message handler, the bridge's world has nothing of the page's.
// `answer(message)` is what the handler's reply promise gives for a posted message;
// `uploaded(url, init)` what an upload request gives; `first` which half runs first; `frames`
// the page's child frames.
function page({ answer = () => ({ ok: true, value: null }), uploaded, first = 'page', origin = ORIGIN, frames = [], world = true } = {}) {
  const posted = [];
  const notices = [];
  const uploads = [];
  const errors = [];
  const document = new EventTarget();
  document.createElement = () => new FakeNode();
  const location = { origin };
  const pageWindow = {
    fetch(url, init) {
      uploads.push({ url, init });
      if (uploaded) return uploaded(url, init);
      return Promise.resolve({ ok: true, text: () => Promise.resolve(`token-${uploads.length}`) });
    },
  };
  const worldWindow = {
    webkit: {
      messageHandlers: {
        calls: {
          postMessage(message) {
            if (message && typeof message === 'object' && 'refused' in message) {
              notices.push(message);
              return Promise.resolve(undefined);
            }
            posted.push(message);
            return Promise.resolve().then(() => answer(message));
          },
        },
      },
    },
    length: frames.length,
  };
  worldWindow.top = worldWindow;
  frames.forEach((f, i) => {
    worldWindow[i] = f;
  });
  const console = { error: (e) => errors.push(e) };
  const run = (source, settings, window) =>
    new Function('window', 'document', 'location', 'console', 'Node', 'FocusEvent', `${source}(${JSON.stringify(settings)});`)(
      window,
      document,
      location,
      console,
      FakeNode,
      FocusEvent,
    );
  const halves = {
    page: () => run(PAGE_HALF, SETTINGS, pageWindow),
    world: () => world && run(WORLD_HALF, WORLD_SETTINGS, worldWindow),
  };
  halves[first]();
  halves[first === 'page' ? 'world' : 'page']();
  return { bridge: pageWindow[SETTINGS.global], window: pageWindow, worldWindow, document, posted, notices, uploads, errors, console, run };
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
    assert.equal(uploads.length, 1, "one upload for all of a call's bytes");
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

  it("sends a call's only part without copying it", async () => {
    const { bridge, uploads } = page();
    const contents = new Uint8Array([4, 5, 6]).subarray(1);
    await bridge.invoke('write_file_bytes', { contents });
    assert.equal(uploads[0].url, 'test://localhost/upload?size=2');
    assert.equal(uploads[0].init.body.buffer, contents.buffer);
    assert.deepEqual([...uploads[0].init.body], [5, 6]);
  });

  it("rejects with the upload's answer, as a string, and never posts the call", async () => {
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
    assert.deepEqual(
      posted.map((m) => (typeof m === 'string' ? JSON.parse(m).cmd : m.upload)),
      ['get_app_version', 't2'],
    );
    // With nothing waiting any more, a call goes out at once again.
    bridge.invoke('get_app_version');
    assert.equal(posted.length, 3);
  });
});

describe('bytes in replies', () => {
  const ALL = Uint8Array.from({ length: 256 }, (_, i) => i);
  const LARGE = Uint8Array.from({ length: 300_000 }, (_, i) => (i * 2654435761) >>> 24);
  const b64 = (bytes) => Buffer.from(bytes).toString('base64');
  const marker = (i) => ({ '\u0000bytes': i });
  // A page whose downloads answer from `served` (token -> bytes), each token once.
  function replying(reply, served = {}) {
    const fetched = [];
    const p = page({
      answer: () => reply,
      uploaded: (url) => {
        fetched.push(url);
        const token = url.slice(SETTINGS.download.length + 1);
        const bytes = served[token];
        delete served[token];
        if (!bytes) return Promise.resolve({ ok: false, arrayBuffer: () => Promise.reject(new Error('no body')) });
        return Promise.resolve({ ok: true, arrayBuffer: () => Promise.resolve(new Uint8Array(bytes).buffer) });
      },
    });
    return { ...p, fetched };
  }

  it('gives each part back as the exact bytes it was, in its place', async () => {
    const json = (v) => JSON.stringify(v);
    const cases = [
      { name: 'every byte value, as base64', reply: { json: json({ body: marker(0), done: true }), sizes: [256], base64: b64(ALL) }, want: { body: ALL, done: true } },
      { name: 'an empty part', reply: { json: json({ data: marker(0) }), sizes: [0], base64: '' }, want: { data: new Uint8Array(0) } },
      {
        name: 'several parts, nested',
        reply: { json: json([marker(1), { k: marker(0) }, 'x']), sizes: [2, 3], base64: b64([1, 2, 7, 8, 9]) },
        want: [new Uint8Array([7, 8, 9]), { k: new Uint8Array([1, 2]) }, 'x'],
      },
      {
        name: 'an object that only looks like a marker',
        reply: { json: json({ a: { '\u0000bytes': 0, more: 1 }, b: { '\u0000bytes': 'x' } }), sizes: [0], base64: '' },
        want: { a: { '\u0000bytes': 0, more: 1 }, b: { '\u0000bytes': 'x' } },
      },
      { name: 'a large part, fetched by its token', reply: { json: json({ body: marker(0) }), sizes: [LARGE.length], download: 't1' }, want: { body: LARGE } },
    ];
    for (const c of cases) {
      const { bridge, fetched } = replying({ ok: true, ...c.reply }, { t1: LARGE });
      const [how, value] = await settled(bridge.invoke('plugin:http|fetch_send', { rid: 1 }));
      assert.equal(how, 'resolved', `${c.name}: ${value}`);
      assert.deepEqual(value, c.want, c.name);
      assert.deepEqual(fetched, c.reply.download ? ['test://localhost/reply/t1'] : [], c.name);
    }
  });

  it('rejects with a string when the bytes cannot be had or do not match their sizes', async () => {
    const cases = [
      { name: 'the token is refused', reply: { json: '{"b":{"\u0000bytes":0}}', sizes: [3], download: 'gone' }, want: "the reply's bytes could not be fetched" },
      { name: 'fewer bytes than said', reply: { json: '{"b":{"\u0000bytes":0}}', sizes: [3], base64: b64([1, 2]) }, want: 'malformed reply' },
      { name: 'text that does not parse', reply: { json: '{"b":', sizes: [1], base64: b64([1]) }, want: 'malformed reply' },
    ];
    for (const c of cases) {
      const { bridge } = replying({ ok: true, ...c.reply });
      assert.deepEqual(await settled(bridge.invoke('x')), ['rejected', c.want], c.name);
    }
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
    const { window, bridge, run } = page();
    assert.equal(bridge.label, 'main');
    assert.ok(Object.isFrozen(bridge));
    assert.throws(() => {
      'use strict';
      window[SETTINGS.global] = {};
    }, TypeError);
    run(PAGE_HALF, { ...SETTINGS, label: 'other' }, window);
    assert.equal(window[SETTINGS.global], bridge);
  });
});

describe('the two halves', () => {
  it('meet whichever runs first, and calls reach the handler only through them', async () => {
    for (const first of ['page', 'world']) {
      const { bridge, window, posted } = page({ first, answer: () => ({ ok: true, json: '"1.2.3"' }) });
      assert.equal(window.webkit, undefined, "the page's world has no handler");
      assert.deepEqual(await settled(bridge.invoke('get_app_version')), ['resolved', '1.2.3'], first);
      assert.deepEqual(posted, ['{"cmd":"get_app_version","args":{}}'], first);
    }
  });

  it('refuse a call when the other half never came, and do nothing on a page of another origin', async () => {
    const alone = page({ world: false });
    assert.deepEqual(await settled(alone.bridge.invoke('get_app_version')), ['rejected', 'the bridge is not connected']);

    const { bridge, document, posted } = page({ origin: 'https://elsewhere.test' });
    assert.equal(bridge, undefined, 'no bridge on a page of another origin');
    // Nor does the handler's half take an element offered there.
    const node = new FakeNode();
    document.dispatchEvent(new FocusEvent(`${CHANNEL}:offer`, { relatedTarget: node }));
    node.dispatchEvent(new MessageEvent(`${CHANNEL}:call`, { data: '{"cmd":"read_file_text","args":{}}', lastEventId: '1' }));
    await new Promise((r) => setTimeout(r, 5));
    assert.deepEqual(posted, []);
  });

  it('give a page script that comes later neither the element nor a way to the handler', async () => {
    const { bridge, document, posted } = page();
    const offered = [];
    document.addEventListener(`${CHANNEL}:offer`, (e) => offered.push(e.relatedTarget));
    document.dispatchEvent(new Event(`${CHANNEL}:ask`));
    assert.deepEqual(offered, [], 'asking again gets no element');
    const forged = new FakeNode();
    document.dispatchEvent(new FocusEvent(`${CHANNEL}:offer`, { relatedTarget: forged }));
    forged.dispatchEvent(new MessageEvent(`${CHANNEL}:call`, { data: '{"cmd":"read_file_text","args":{}}', lastEventId: '1' }));
    await new Promise((r) => setTimeout(r, 5));
    assert.deepEqual(posted, [], 'an element offered later is not taken');
    await bridge.invoke('get_app_version');
    assert.equal(posted.length, 1, 'the bridge still works');
  });
});

describe('frames', () => {
  it("a frame of the page's own origin is emptied; calls made while it is there get no reply and are never posted", async () => {
    const own = childFrame({ own: true });
    const { bridge, posted, notices } = page({ frames: [own], answer: () => ({ ok: true, json: '"x"' }) });
    const first = settled(bridge.invoke('read_file_text', { path: '/root/.ssh/id_rsa' }));
    const second = settled(bridge.invoke('read_file_text', { path: '/root/.bashrc' }));
    await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(posted, [], 'nothing reached the handler');
    assert.equal(own.emptiedTo, 'about:blank');
    assert.equal(own.element.attributes.get('sandbox'), '', 'its next document has an origin of its own and runs no script');
    assert.deepEqual(notices, [{ refused: 'frame', uri: 'about:srcdoc' }], 'the program is told once');

    // Once the frame holds the empty page, calls go through again; the held ones never settle.
    own.arrive();
    assert.deepEqual(await settled(bridge.invoke('get_app_version')), ['resolved', 'x']);
    assert.deepEqual(posted, ['{"cmd":"get_app_version","args":{}}']);
    const stillPending = await Promise.race([first, second, new Promise((r) => setTimeout(() => r('pending'), 20))]);
    assert.equal(stillPending, 'pending');
    assert.equal(notices.length, 1);
  });

  it("an empty frame of the page's own origin (a new frame, on its way elsewhere) is left alone", async () => {
    const fresh = childFrame({ own: true, href: 'about:blank' });
    const { bridge, posted, notices } = page({ frames: [fresh] });
    await bridge.invoke('get_app_version');
    assert.equal(posted.length, 1);
    assert.equal(fresh.emptiedTo, null);
    assert.equal(fresh.element.attributes.has('sandbox'), false);
    assert.deepEqual(notices, []);
  });

  it('a frame of another origin is left alone, looked into once, and calls go on', async () => {
    const other = childFrame({ own: false });
    const { bridge, posted, notices } = page({ frames: [other] });
    for (let i = 0; i < 3; i++) await bridge.invoke('get_app_version');
    assert.equal(posted.length, 3);
    assert.equal(other.emptiedTo, null);
    assert.equal(other.element.attributes.has('sandbox'), false);
    assert.deepEqual(notices, []);
    assert.equal(other.looks, 1, 'a frame found elsewhere is not looked into at every call');
  });
});
