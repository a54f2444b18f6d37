// The half of the page bridge that holds the program's message handler. It runs in a script
// world of the shell's own, at document start and in the top frame only, so no page script and
// no script of any frame can see the handler. The page's half (bridge.js, in the page's own
// world) hands it each call, and it hands back each reply, over a private element that the two
// halves pass each other before any page script runs and that nothing else holds.
//
// A child frame of the page's own origin could call into the page's half as the page itself
// would. The program makes no such frames, so a document of the page's origin that appears in
// one (a srcdoc, say) is emptied at once (the frame is sandboxed, then sent to an empty page,
// which takes its access to the page away), and while one is still there the calls made
// meanwhile get no reply and never reach the program. The program is told once per page, so
// that it can log it.
//
// The program embeds this file as it stands and calls the function with its settings:
//   (function (settings) { ... })({"origin": ..., "handler": ..., "channel": ...});
// origin: the program's own origin ("scheme://localhost"); handler: the name of the script
// message handler; channel: the prefix of the events the two halves exchange.
//
// A call comes as a MessageEvent `<channel>:call` whose data is the call's JSON text (or, for a
// call with byte arguments, {json, upload, sizes}) and whose lastEventId is the call's number;
// its reply goes back on the element as `<channel>:json` (data: the reply as JSON text),
// `<channel>:bytes` (a reply whose bytes travel apart from its text: data is {json, sizes} and
// either base64, the bytes as text, or download, the token that fetches them once from the
// program's reply address), `<channel>:error` (data: the command's error text),
// `<channel>:failed` (data: why the message could not be delivered) or `<channel>:malformed`,
// with the same lastEventId.
//
// It runs in the web view as it stands (no build step, nothing imported).
(function (settings) {
  'use strict';
  if (window !== window.top || location.origin !== settings.origin) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers[settings.handler];
  if (!port) return;
  var CHANNEL = settings.channel;
  var CAPTURE = { capture: true };
  var stringify = JSON.stringify;

  function text(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  // Frames found at another origin. Only the page could turn such a frame into one of its own
  // origin again (by sending it to an empty page itself), so it is not looked into again.
  var elsewhere = new WeakSet();
  var told = false;
  function tell(where) {
    if (told) return;
    told = true;
    port.postMessage({ refused: 'frame', uri: where }).catch(function () {});
  }
  // True when the frame holds a document of the page's own origin, which is then emptied. An
  // empty page (a new frame's first document, about:blank) is left alone: nothing runs in it
  // but what the page itself puts there, and a frame on its way to another origin holds one
  // until its own document arrives.
  function emptied(frame) {
    if (elsewhere.has(frame)) return false;
    var where;
    try {
      where = String(frame.location.href);
    } catch {
      elsewhere.add(frame);
      return false;
    }
    if (where === 'about:blank') return false;
    var element;
    try {
      element = frame.frameElement;
    } catch {
      element = null;
    }
    // The sandbox flags apply to the frame's next document: it gets an origin of its own and
    // runs no script.
    if (element) element.setAttribute('sandbox', '');
    try {
      frame.location.replace('about:blank');
    } catch {
      // Nothing to navigate: the frame is going anyway.
    }
    tell(where);
    return true;
  }
  function ownFramesOpen() {
    var open = false;
    for (var i = 0; i < window.length; i++) {
      if (emptied(window[i])) open = true;
    }
    return open;
  }
  // A frame that has loaded a document is looked at again at once, not only at the next call.
  document.addEventListener(
    'load',
    function (e) {
      var t = e.target;
      if (!t || t === document || !('contentWindow' in t)) return;
      var frame = t.contentWindow;
      if (!frame) return;
      elsewhere.delete(frame);
      emptied(frame);
    },
    true,
  );

  var hub = null;
  function reply(kind, id, data) {
    hub.dispatchEvent(new MessageEvent(CHANNEL + ':' + kind, { data: data, lastEventId: id }));
  }
  function relay(e) {
    var id = e.lastEventId;
    if (ownFramesOpen()) return;
    var sent;
    try {
      sent = port.postMessage(e.data);
    } catch (err) {
      reply('failed', id, text(err));
      return;
    }
    sent.then(
      function (r) {
        if (r && r.ok === true && typeof r.json === 'string' && r.sizes) {
          var bytes = { json: r.json, sizes: r.sizes };
          if (typeof r.download === 'string') bytes.download = r.download;
          else bytes.base64 = typeof r.base64 === 'string' ? r.base64 : '';
          reply('bytes', id, bytes);
        } else if (r && r.ok === true && typeof r.json === 'string') reply('json', id, r.json);
        else if (r && r.ok === true) reply('json', id, r.value === undefined ? 'null' : stringify(r.value));
        else if (r && r.ok === false && typeof r.error === 'string') reply('error', id, r.error);
        else reply('malformed', id, '');
      },
      function (err) {
        reply('failed', id, text(err));
      },
    );
  }
  // The page's half offers its element; whichever half runs first waits for the other.
  function take(e) {
    if (hub || !(e.relatedTarget instanceof Node)) return;
    e.stopImmediatePropagation();
    document.removeEventListener(CHANNEL + ':offer', take, CAPTURE);
    hub = e.relatedTarget;
    hub.addEventListener(CHANNEL + ':call', relay);
    hub.dispatchEvent(new Event(CHANNEL + ':ready'));
  }
  document.addEventListener(CHANNEL + ':offer', take, CAPTURE);
  document.dispatchEvent(new Event(CHANNEL + ':ask'));
})
