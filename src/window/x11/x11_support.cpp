#include <window_x11/x11_support.h>

#include <base/log.h>
#include <window/x11_display.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

// Last: it defines min and max as macros, which the standard headers above must not see.
#include <X11/Xlibint.h>

namespace tavelin::x11 {
namespace {

struct Registry {
  std::mutex mu;
  std::set<::Display*> owned;
  std::map<::Display*, std::pair<int, int>> traps;  // error code and request code of the first error
  XErrorHandler previous = nullptr;
  bool installed = false;
};
Registry& registry() {
  static Registry* r = new Registry;  // lives as long as the process; X may call the handler late
  return *r;
}

// Records an error of one of our connections: in the trap open on it, else in the log.
void record(::Display* d, int code, int request) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.traps.find(d);
  if (it != r.traps.end()) {
    if (it->second.first == 0) it->second = {code, request};
    return;
  }
  base::log::warn("tavelin::x11", "X error on an own connection", {{"error", code}, {"request", request}});
}

// Every error of our connections that Xlib meets while it waits for a reply (XSync, which
// every trap ends with, is such a wait) comes here first, and goes no further. The hook belongs
// to the connection: GTK takes over Xlib's one process-wide error handler when it starts and does
// not pass on errors of connections it does not know, so that handler alone would lose them.
int on_connection_error(::Display* d, xError* e, XExtCodes*, int* ret) {
  record(d, e->errorCode, e->majorCode);
  *ret = 0;
  return True;
}

// Errors that arrive outside such a wait reach only the process-wide handler. Without it, Xlib's
// default would end the process.
int on_error(::Display* d, XErrorEvent* e) {
  auto& r = registry();
  XErrorHandler forward = nullptr;
  bool mine = false;
  {
    std::lock_guard lock(r.mu);
    mine = r.owned.count(d) != 0;
    forward = r.previous;
  }
  if (mine) {
    record(d, e->error_code, e->request_code);
    return 0;
  }
  return forward ? forward(d, e) : 0;
}

void install_handler() {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  if (r.installed) return;
  r.previous = XSetErrorHandler(on_error);
  if (r.previous == on_error) r.previous = nullptr;
  r.installed = true;
}

}  // namespace

void DisplayCloser::operator()(::Display* d) const {
  if (!d) return;
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    r.owned.erase(d);
    r.traps.erase(d);
  }
  XCloseDisplay(d);
}

base::Result<DisplayPtr> open_display() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return base::err("no X11 display (DISPLAY is not set)");
  install_handler();
  ::Display* d = XOpenDisplay(name);
  if (!d) return base::err("cannot open the X11 display \"", name, "\"");
  DisplayPtr owned(d);
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    r.owned.insert(d);
  }
  // An extension record of our own carries the connection's error hook.
  XExtCodes* codes = XAddExtension(d);
  if (!codes) return base::err("cannot watch the errors of the X11 connection");
  XESetError(d, codes->extension, &on_connection_error);
  return owned;
}

ErrorTrap::ErrorTrap(::Display* d) : d_(d) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.traps[d_] = {0, 0};
}

ErrorTrap::~ErrorTrap() {
  XSync(d_, False);
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.traps.erase(d_);
}

int ErrorTrap::sync() {
  XSync(d_, False);
  auto& r = registry();
  std::lock_guard lock(r.mu);
  return r.traps[d_].first;
}

std::string ErrorTrap::text() const {
  int code = 0;
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    auto it = r.traps.find(d_);
    if (it != r.traps.end()) code = it->second.first;
  }
  if (code == 0) return {};
  char buf[256] = {};
  XGetErrorText(d_, code, buf, sizeof buf);
  return buf;
}

std::string atom_name(::Display* d, Atom a) {
  char* n = XGetAtomName(d, a);
  if (!n) return {};
  std::string s(n);
  XFree(n);
  return s;
}

}  // namespace tavelin::x11

namespace tavelin::window {

std::string x11_session_problem() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* backend = std::getenv("GDK_BACKEND");
  bool forced_x11 = backend && std::string_view(backend) == "x11";
  if (((wayland && *wayland) || (session && std::string_view(session) == "wayland")) && !forced_x11)
    return "this is a Wayland session; it needs an X11 session";
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "no X11 display (DISPLAY is not set)";
  return {};
}

}  // namespace tavelin::window
