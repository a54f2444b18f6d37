#pragma once
#include <base/result.h>
#include <shell/invocation.h>

#include <string>
#include <string_view>

namespace shell {

class App;

// Every built-in feature reachable as "plugin:NAME|COMMAND" has this shape. The shell checks the
// calling window's permissions before `handle` runs; `handle` must reply exactly once (the
// Responder rejects on its own if dropped).
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs while the application is built (before any window loads); an error ends start-up.
  virtual base::Result<void> setup(App&) { return {}; }
  // Script injected at document start into every page, after the bridge.
  virtual std::string init_script() const { return {}; }
  virtual void window_created(App&, Window&) {}
  virtual void page_loaded(App&, Window&) {}
  // The window's page was replaced by a new document (a reload or a navigation): whatever the
  // old page held is gone. Main thread.
  virtual void page_reset(App&, std::string_view /*label*/) {}
  // The window was destroyed (after it left the app's window list). Main thread.
  virtual void window_destroyed(App&, std::string_view /*label*/) {}
  virtual void handle(App& app, std::string_view command, Invocation inv) = 0;
};

}  // namespace shell
