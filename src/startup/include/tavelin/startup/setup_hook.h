#pragma once
// The set-up hook: runs once on the main thread when the event loop is ready and the configured
// windows exist. It places the overlay, starts its click-through watcher, makes it a floating
// panel with its focus delegate, creates the dashboard, and registers the start-at-login and
// global-shortcut plugins.
#include <base/result.h>
#include <shell/app.h>
#include <shortcuts/key_grabber.h>
#include <window/display.h>

#include <functional>
#include <memory>

namespace tavelin {

struct SetupServices {
  std::shared_ptr<window::Display> display;
  std::shared_ptr<shortcuts::KeyGrabber> keys;
  // Builds the start-at-login plugin; unset: the XDG autostart entry of this program.
  std::function<base::Result<std::unique_ptr<shell::Plugin>>(const shell::PackageInfo&)> autostart;
};

// Fails only when the overlay cannot work (no window, placement or panel set-up failed); every
// optional step prints its failure to standard error and start-up goes on. Shortcuts that cannot
// be registered (no X11, a Wayland session) never end start-up.
base::Result<void> setup_app(shell::App& app, const SetupServices& services);

}  // namespace tavelin
