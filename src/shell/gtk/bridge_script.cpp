#include "gtk_internal.h"

#include <base/json_text.h>

namespace shell::gtk {

// Shortest round-trip floats (Json::dump's float writer is not always shortest).
std::string to_json_text(const base::Json& v) { return base::json_text(v); }

namespace {
// Injected at document start into the top frame, before any page script. The bridge object is
// frozen and its global non-writable so page code cannot swap it for another.
constexpr std::string_view kBridge = R"JS((function () {
  'use strict';
  var GLOBAL = @GLOBAL@, LABEL = @LABEL@;
  if (Object.prototype.hasOwnProperty.call(window, GLOBAL)) return;
  var port = window.webkit.messageHandlers[@HANDLER@];
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  function text(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }
  function invoke(cmd, args) {
    var sent;
    try {
      // As text: a value crossing to the program as an object loses its key order.
      sent = port.postMessage(stringify({ cmd: String(cmd), args: args === undefined ? {} : args }));
    } catch (e) {
      return Promise.reject(text(e));
    }
    return sent.then(function (r) {
      if (r && r.ok === true && typeof r.json === 'string') {
        // A reply sent as JSON text (large results); the value it holds is the reply.
        try { return parse(r.json); } catch (e) { return Promise.reject('malformed reply'); }
      }
      if (r && r.ok === true) return r.value === undefined ? null : r.value;
      return Promise.reject(r && typeof r.error === 'string' ? r.error : 'malformed reply');
    }, function (e) {
      return Promise.reject(text(e));
    });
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
})();
)JS";

void replace_all(std::string& s, std::string_view what, const std::string& with) {
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
    s.replace(pos, what.size(), with);
  }
}
}  // namespace

std::string bridge_script(std::string_view global, std::string_view label, std::string_view handler_name) {
  std::string s(kBridge);
  replace_all(s, "@GLOBAL@", to_json_text(std::string(global)));
  replace_all(s, "@LABEL@", to_json_text(std::string(label)));
  replace_all(s, "@HANDLER@", to_json_text(std::string(handler_name)));
  return s;
}

std::string deliver_script(std::string_view global, const std::string& event, const base::Json& payload) {
  return "(function (b) { if (b) b._deliver(" + to_json_text(event) + ", " + to_json_text(payload) + "); })(window[" +
         to_json_text(std::string(global)) + "]);";
}

}  // namespace shell::gtk
