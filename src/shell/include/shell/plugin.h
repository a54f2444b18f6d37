#pragma once
#include <base/result.h>
#include <shell/command_table.h>
#include <shell/invocation.h>

#include <string>
#include <string_view>

namespace shell {

class App;

// Every built-in feature reachable as "plugin:NAME|COMMAND" has this shape. Its commands are the
// rows of its command table (shell/command_table.h), which the plugin fills in its constructor.
// The shell checks the calling window's permissions, then runs the row; a command the table
// does not hold is answered "Command plugin:NAME|COMMAND not found".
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

  const CommandTable& commands() const { return commands_; }
  // Runs the row `command` for `inv`, or answers "Command plugin:NAME|COMMAND not found".
  void handle(App& app, std::string_view command, Invocation inv) const {
    if (commands_.dispatch(app, command, inv)) return;
    inv.reply.reject("Command plugin:" + std::string(name()) + "|" + std::string(command) + " not found");
  }

 protected:
  CommandTable commands_;
};

}  // namespace shell
