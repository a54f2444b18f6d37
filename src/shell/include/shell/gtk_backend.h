#pragma once
// The GTK 3 + WebKitGTK 4.1 backend. No GTK or WebKit header is visible from here.
//
// Pages are served from `<scheme>://localhost/` out of the context's asset table. Each page
// gets `window[Context::bridge_global]`, a frozen object:
//   label                     the window's label
//   invoke(cmd, args) -> Promise   resolves with the reply; rejects with the plain error string
//   listen(event, handler) -> Promise<unlisten()>   handler receives {event, id, payload}
//   emit(event, payload) -> Promise
#include <shell/backend.h>

#include <memory>

namespace shell {

struct GtkOptions {
  // Lets WebKitWebDriver drive the views (the program's own `--automation` flag). Off: every
  // automation request is refused.
  bool automation = false;
  // Media of the app's pages may start playing without a recent click (WebKit's autoplay
  // policy "allow" in every view): speech that follows a slow request still plays.
  bool autoplay = false;
  // Page console messages on standard output. Also on when <SCHEME>_WEBVIEW_CONSOLE=1 is set
  // (TAVELIN_WEBVIEW_CONSOLE for the scheme "tavelin").
  bool console_to_stdout = false;
};

std::unique_ptr<Backend> make_gtk_backend(GtkOptions options = {});

}  // namespace shell
