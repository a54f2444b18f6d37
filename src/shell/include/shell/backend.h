#pragma once
// The native half of the shell: GTK/WebKit in the program, a fake in unit tests.
#include <base/result.h>
#include <shell/config.h>
#include <shell/service.h>
#include <shell/window.h>

#include <functional>
#include <memory>

namespace shell {

class App;

class Backend {
 public:
  virtual ~Backend() = default;
  // Called once by App before any window exists.
  virtual base::Result<void> init(App& app) = 0;
  // Main thread only. The window routes its page's calls to App::handle_invocation and
  // reports page loads to App::page_loaded.
  virtual base::Result<WindowPtr> create_window(App& app, const WindowConfig& config) = 0;
  // Main thread only. The view of a service's page (shell/service.h), not loaded yet: its first
  // restart() loads it. A backend that runs no services returns null.
  virtual std::unique_ptr<ServiceView> create_service_view(App& /*app*/, const ServiceConfig& /*config*/,
                                                           ServiceView::Events /*events*/) {
    return nullptr;
  }
  virtual void post_main(std::function<void()> fn) = 0;
  virtual bool on_main_thread() const = 0;
  // Runs the main loop; `ready` runs once inside the loop before any other event. Returns the exit code.
  virtual int run_loop(std::function<void()> ready) = 0;
  virtual void quit(int code) = 0;
};

}  // namespace shell
