/*
 * Brings up the overlay window and then the features around it, in a fixed order. A failure up to
 * and including the panel step ends the set-up with an error. Failures of the dashboard, autostart
 * or shortcuts are printed and the set-up goes on, so a successful result can still mean that one
 * of these is missing.
 */
#include <tavelin/startup/setup_hook.h>

#include <base/log.h>
#include <shortcuts/plugin.h>
#include <shortcuts/shortcut_table.h>
#include <tavelin/startup/panel_delegate.h>
#include <window/autostart.h>
#include <window/dashboard.h>
#include <window/diagnostics.h>
#include <window/overlay_hit.h>
#include <window/panel.h>
#include <window/placement.h>

namespace tavelin {
namespace {

// Tries two labels, then takes the first window there is; null means the application has none.
shell::WindowPtr find_overlay(shell::App& app) {
  if (auto w = app.get_window("main")) return w;
  if (auto w = app.get_window("tavelin")) return w;
  auto all = app.windows();
  return all.empty() ? nullptr : all.front();
}

// Used when the services bring no autostart factory; an error from the options is passed on for
// setup_app to print.
base::Result<std::unique_ptr<shell::Plugin>> default_autostart(const shell::PackageInfo& package) {
  BASE_TRY(auto options, window::default_autostart_options(package));
  return window::make_autostart_plugin(std::move(options));
}

}  // namespace

base::Result<void> setup_app(shell::App& app, const SetupServices& services) {
  using window::print_error_line;
  if (!services.display) return base::err("Failed to setup main window: no display layer");

  auto overlay = find_overlay(app);
  if (!overlay) return base::err("Failed to setup main window: No window found");
  if (auto r = window::position_window_top_center(*services.display, *overlay); !r)
    return base::err("Failed to setup main window: ", r.message());

  window::start_overlay_click_through(app);

  auto main = app.get_window("main");
  // Looked up again because find_overlay may have settled for another window. Such a window is
  // placed, but the set-up still fails here without "main".
  if (!main) return base::err("No window labelled main");
  if (auto r = window::make_overlay_panel(*services.display, *main); !r)
    return base::err("Failed to make the overlay a panel: ", r.message());
  install_panel_delegate(*main, app.package().product_name);

  // A dashboard window that already exists is kept as it is.
  if (!app.get_window(window::kDashboardLabel)) {
    if (auto r = window::create_dashboard_window(app, *services.display); !r)
      print_error_line("Failed to pre-create dashboard window on startup: " + r.message());
  }

  {
    auto make = services.autostart ? services.autostart : default_autostart;
    auto plugin = make(app.package());
    // Folds the factory's error and the registration's into one result, so a single check reports
    // either.
    base::Result<void> added = plugin ? app.add_plugin(std::move(plugin).value()) : base::Result<void>(plugin.error());
    if (!added) print_error_line("Failed to initialize autostart plugin: " + added.message());
  }

  // Without working global keys the overlay is still usable, so this only reports: the reason
  // reaches the pages as "shortcut-registration-error" once they send their table.
  if (auto r = app.add_plugin(shortcuts::make_global_shortcut_plugin(services.keys, services.display)); !r) {
    print_error_line("Failed to initialize global shortcut plugin: " + r.message());
    base::log::error("tavelin::shortcuts", "global-shortcut plugin not registered", {{"error", r.message()}});
  } else if (services.keys && !services.keys->unavailable_reason().empty()) {
    // The plugin was added, but the key service itself gives a reason why keys will not work.
    base::log::warn("tavelin::shortcuts", "global shortcuts unavailable",
                    {{"reason", services.keys->unavailable_reason()}});
  }

  // Runs even when adding the plugin failed above, so one cause can print two lines.
  if (auto r = shortcuts::setup_global_shortcuts(app); !r)
    print_error_line("Failed to setup global shortcuts: " + r.message());
  return {};
}

}  // namespace tavelin
