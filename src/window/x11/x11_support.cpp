#include <window_x11/x11_support.h>

#include <base/log.h>
#include <window/x11_display.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace tavelin::x11 {
namespace {

struct Registry {
  std::mutex mu;
  std::set<::Display*> owned;
  std::map<::Display*, std::pair<int, std::string>> traps;  // code, text of the first error
  XErrorHandler previous = nullptr;
  bool installed = false;
};
Registry& registry() {
  static Registry* r = new Registry;  // lives as long as the process; X may call the handler late
  return *r;
}

int on_error(::Display* d, XErrorEvent* e) {
  auto& r = registry();
  XErrorHandler forward = nullptr;
  {
    std::lock_guard lock(r.mu);
    if (r.owned.count(d) == 0) {
      forward = r.previous;
    } else {
      auto it = r.traps.find(d);
      char buf[256] = {};
      XGetErrorText(d, e->error_code, buf, sizeof buf);
      if (it != r.traps.end()) {
        if (it->second.first == 0) it->second = {e->error_code, buf};
      } else {
        base::log::warn("tavelin::x11", "X error on an own connection",
                        {{"error", buf}, {"request", int(e->request_code)}});
      }
      return 0;
    }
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
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.owned.insert(d);
  return DisplayPtr(d);
}

ErrorTrap::ErrorTrap(::Display* d) : d_(d) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.traps[d_] = {0, {}};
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
  auto& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.traps.find(d_);
  return it == r.traps.end() ? std::string() : it->second.second;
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
