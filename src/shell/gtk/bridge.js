// The page bridge: injected at document start into the top frame, before any page script.
// It defines the page's one way to the program, window[global] = {label, invoke, listen, emit},
// frozen and non-writable so page code cannot swap it for another.
//
// The program embeds this file as it stands and calls the function with its settings:
//   (function (settings) { ... })({"global": ..., "label": ..., "upload": ..., "download": ...,
//                                  "origin": ..., "channel": ...});
// global: the name of the bridge's global; label: the window's label; upload: the address that
// takes a call's bytes; download: the address (followed by "/" and a reply's token) that gives
// a reply's bytes once; origin: the program's own origin (on a page of any other the bridge is
// not defined); channel: the prefix of the events exchanged with the other half of the bridge.
//
// The program's message handler is not in this world: the other half (bridge_world.js) holds
// it, in a script world of its own, and the two halves talk over a private element that this
// half makes and offers at document start (a `<channel>:offer` event on the document, which
// that half also asks for with `<channel>:ask` when it comes second). A call goes to it as a
// `<channel>:call` MessageEvent (data: the call's JSON text, or {json, upload, sizes}; its
// lastEventId: the call's number) and its reply comes back as `<channel>:json`, `:bytes`,
// `:error`, `:failed` or `:malformed` with the same number.
//
// A reply's bytes travel apart from its text as a call's do: the text holds a marker
// {"\u0000bytes": i} where part i stands, and the caller gets a Uint8Array there. Small ones
// come along as base64; larger ones are fetched from the program once, by the reply's token.
//
// It runs in the web view as it stands (no build step, nothing imported).
(function (settings) {
  'use strict';
  var GLOBAL = settings.global, LABEL = settings.label, UPLOAD = settings.upload, DOWNLOAD = settings.download;
  var BYTES = '\u0000bytes';
  if (Object.prototype.hasOwnProperty.call(window, GLOBAL)) return;
  if (location.origin !== settings.origin) return;
  // Captured now, so page code cannot swap what the bridge relies on.
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var send = window.fetch.bind(window);
  var Bytes = Uint8Array, Buffer = ArrayBuffer, isView = ArrayBuffer.isView;
  var fromBase64 = Uint8Array.fromBase64, atob = window.atob || globalThis.atob;
  var keys = Object.keys, owns = Object.prototype.hasOwnProperty;
  var CHANNEL = settings.channel;
  var CAPTURE = { capture: true };
  function text(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }
  // A call as text: a value crossing to the program as an object loses its key order. Byte
  // arguments (ArrayBuffers and their views) leave the text as markers, their bytes go apart.
  function encode(cmd, args) {
    var parts = [];
    var json = stringify({ cmd: String(cmd), args: args === undefined ? {} : args }, function (key, value) {
      var bytes = null;
      if (value instanceof Buffer) bytes = new Bytes(value);
      else if (isView(value)) bytes = new Bytes(value.buffer, value.byteOffset, value.byteLength);
      if (!bytes) return value;
      var marker = {};
      marker[BYTES] = parts.length;
      parts.push(bytes);
      return marker;
    });
    return { json: json, parts: parts };
  }
  // The bytes of a call go to the program first, in one upload whose token the call names. (A
  // Blob body does not reach the program's scheme handler, so several parts are joined here.)
  function upload(parts) {
    var body = parts[0];
    if (parts.length > 1) {
      var total = 0, at = 0;
      parts.forEach(function (p) { total += p.byteLength; });
      body = new Bytes(total);
      parts.forEach(function (p) { body.set(p, at); at += p.byteLength; });
    }
    return send(UPLOAD + '?size=' + body.byteLength, { method: 'POST', body: body }).then(function (r) {
      return r.text().then(function (t) { return r.ok ? t : Promise.reject(t || 'the upload failed'); });
    });
  }
  // The other half of the bridge: calls wait in `pending` for their reply by number.
  var hub = document.createElement('span');
  var connected = false;
  var pending = new Map(), calls = 0;
  function settle(e) {
    var call = pending.get(e.lastEventId);
    if (!call) return;
    pending.delete(e.lastEventId);
    var kind = e.type.slice(CHANNEL.length + 1);
    if (kind === 'json') call.resolve({ ok: true, json: e.data });
    else if (kind === 'bytes') call.resolve({ ok: true, json: e.data.json, bytes: e.data });
    else if (kind === 'error') call.resolve({ ok: false, error: e.data });
    else if (kind === 'failed') call.reject(e.data);
    else call.resolve(null);
  }
  ['json', 'bytes', 'error', 'failed', 'malformed'].forEach(function (kind) {
    hub.addEventListener(CHANNEL + ':' + kind, settle);
  });
  function offer(e) {
    if (e) e.stopImmediatePropagation();
    document.dispatchEvent(new FocusEvent(CHANNEL + ':offer', { relatedTarget: hub }));
  }
  hub.addEventListener(CHANNEL + ':ready', function () {
    connected = true;
    document.removeEventListener(CHANNEL + ':ask', offer, CAPTURE);
  });
  document.addEventListener(CHANNEL + ':ask', offer, CAPTURE);
  offer();
  // The reply to one message: {ok, json} or {ok, error} (null when malformed).
  function post(message) {
    if (!connected) return Promise.reject('the bridge is not connected');
    return new Promise(function (resolve, reject) {
      var id = String(++calls);
      pending.set(id, { resolve: resolve, reject: reject });
      hub.dispatchEvent(new MessageEvent(CHANNEL + ':call', { data: message, lastEventId: id }));
    });
  }
  function decode(text) {
    if (typeof fromBase64 === 'function') return fromBase64.call(Bytes, text);
    var binary = atob(text), out = new Bytes(binary.length);
    for (var i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  }
  // The bytes of a reply, all its parts in one buffer.
  function replyBytes(b) {
    if (typeof b.download !== 'string') return Promise.resolve(decode(b.base64));
    return send(DOWNLOAD + '/' + b.download).then(function (r) {
      if (!r.ok) return Promise.reject("the reply's bytes could not be fetched");
      return r.arrayBuffer().then(function (buffer) { return new Bytes(buffer); });
    });
  }
  // The reply's value, each marker replaced by its part (its own buffer, when there are several).
  function withBytes(json, b) {
    return replyBytes(b).then(function (all) {
      var sizes = b.sizes, parts = [], at = 0;
      for (var i = 0; i < sizes.length; i++) {
        parts.push(sizes.length === 1 ? all : all.slice(at, at + sizes[i]));
        at += sizes[i];
      }
      if (at !== all.length) return Promise.reject('malformed reply');
      try {
        return parse(json, function (key, value) {
          if (!value || typeof value !== 'object' || !owns.call(value, BYTES)) return value;
          var index = value[BYTES];
          return keys(value).length === 1 && typeof index === 'number' && index < parts.length ? parts[index] : value;
        });
      } catch { return Promise.reject('malformed reply'); }
    }, function (e) {
      return Promise.reject(text(e));
    });
  }
  function answer(sent) {
    return sent.then(function (r) {
      if (r && r.ok === true && typeof r.json === 'string' && r.bytes) return withBytes(r.json, r.bytes);
      if (r && r.ok === true && typeof r.json === 'string') {
        // A reply sent as JSON text (large results); the value it holds is the reply.
        try { return parse(r.json); } catch { return Promise.reject('malformed reply'); }
      }
      if (r && r.ok === true) return r.value === undefined ? null : r.value;
      return Promise.reject(r && typeof r.error === 'string' ? r.error : 'malformed reply');
    }, function (e) {
      return Promise.reject(text(e));
    });
  }
  // Calls reach the program in the order they were made: while one waits for its upload, the
  // calls after it wait too.
  var queue = Promise.resolve(), queued = 0;
  function invoke(cmd, args) {
    var call;
    try {
      call = encode(cmd, args);
      if (call.parts.length === 0 && queued === 0) return answer(post(call.json));
    } catch (e) {
      return Promise.reject(text(e));
    }
    queued++;
    var sent;
    var posted = queue.then(function () {
      if (call.parts.length === 0) {
        sent = post(call.json);
        return;
      }
      return upload(call.parts).then(function (token) {
        var sizes = call.parts.map(function (p) { return p.byteLength; });
        sent = post({ json: call.json, upload: token, sizes: sizes });
      });
    });
    var done = function () { queued--; };
    queue = posted.then(done, done);
    return posted.then(function () { return answer(sent); }, function (e) { return Promise.reject(text(e)); });
  }
  var handlers = new Map();  // event -> Map(id -> handler)
  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    return invoke('plugin:event|listen', { event: event }).then(function (id) {
      var forEvent = handlers.get(event);
      if (!forEvent) { forEvent = new Map(); handlers.set(event, forEvent); }
      forEvent.set(id, handler);
      var done = false;
      return function unlisten() {
        if (done) return Promise.resolve(null);
        done = true;
        var m = handlers.get(event);
        if (m) { m.delete(id); if (m.size === 0) handlers.delete(event); }
        return invoke('plugin:event|unlisten', { event: event, eventId: id });
      };
    });
  }
  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }
  function deliver(event, payload) {
    var m = handlers.get(event);
    if (!m) return;
    Array.from(m.entries()).forEach(function (entry) {
      try { entry[1]({ event: event, id: entry[0], payload: payload }); } catch (e) { console.error(e); }
    });
  }
  var bridge = Object.freeze({ label: LABEL, invoke: invoke, listen: listen, emit: emit, _deliver: deliver });
  Object.defineProperty(window, GLOBAL, { value: bridge, writable: false, configurable: false, enumerable: false });
})
