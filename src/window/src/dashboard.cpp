/*
 * Creates, shows and hides the dashboard window, which is found by its label. It is built on first
 * demand from the primary monitor's size; after that, closing it only hides it, so later calls
 * reuse the same window and page. Showing and toggling both go through the label lookup, which
 * keeps them from creating a second one.
 */
#include <window/dashboard.h>

#include <window/diagnostics.h>
#include <window/geometry.h>
#include <window/placement.h>
#include <window/routes.h>

#include <cmath>

namespace tavelin::window {

shell::WindowConfig dashboard_config(Display& display) {
  std::optional<LogicalSize> primary_logical;
  auto m = primary(display);
  double s = m && m->scale > 0 ? m->scale : 1.0;
  // Monitor bounds are physical pixels but dashboard_size works in logical ones: 3840 × 2160 at
  // scale 2 is passed as 1920 × 1080.
  if (m) primary_logical = LogicalSize{m->bounds.width / s, m->bounds.height / s};
  const LogicalSize size = dashboard_size(primary_logical);
  shell::WindowConfig c;
  c.label = kDashboardLabel;
  c.url = std::string(kDashboardStartRoute);  // a route of the pages: the window's routes load its page
  c.page = "dashboard.html";
  c.title = "Tavelin - Dashboard";
  c.width = size.width;
  c.height = size.height;
  c.min_width = 900;
  c.min_height = 675;
  // The position is physical while size is logical, so size is scaled before centring. On a
  // monitor at x 1920, 2560 wide, with scale 2, a width of 1000 covers 2000 pixels and gives x =
  // 1920 + 560 / 2 = 2200.
  if (m) {
    // Centred on the monitor from our own list: GDK may see several monitors as one screen.
    c.x = m->bounds.x + (m->bounds.width - int(std::lround(size.width * s))) / 2;
    c.y = m->bounds.y + (m->bounds.height - int(std::lround(size.height * s))) / 2;
  } else {
    c.center = true;
  }
  c.visible = true;
  c.decorations = true;
  c.content_protected = false;
  return c;
}

void setup_dashboard_close_handler(const shell::WindowPtr& window) {
  // The window stores this handler, so a strong pointer in it would make the window keep itself
  // alive.
  std::weak_ptr<shell::Window> weak = window;
  window->on_close_requested([weak] {
    if (auto w = weak.lock()) {
      if (auto r = w->hide(); !r) print_error_line("Failed to hide dashboard window on close: " + r.message());
    }
    return true;  // never destroyed: the page keeps its state for the next show
  });
}

base::Result<shell::WindowPtr> create_dashboard_window(shell::App& app, Display& display) {
  auto w = app.create_window(dashboard_config(display));
  if (!w) return w.error();
  setup_dashboard_close_handler(*w);
  return w;
}

// Show comes before focus because a hidden window cannot take the focus. The first failing step
// ends the call with its own error text.
base::Result<void> show_dashboard_window(shell::App& app, Display& display) {
  if (auto w = app.get_window(kDashboardLabel)) {
    if (auto r = w->show(); !r) return base::err("Failed to show dashboard window: ", r.message());
    if (auto r = w->set_focus(); !r) return base::err("Failed to focus dashboard window: ", r.message());
    return {};
  }
  auto created = create_dashboard_window(app, display);
  if (!created) return base::err("Failed to create dashboard window: ", created.message());
  auto& w = *created;
  if (auto r = w->show(); !r) return base::err("Failed to show new dashboard window: ", r.message());
  if (auto r = w->set_focus(); !r) return base::err("Failed to focus new dashboard window: ", r.message());
  return {};
}

// A window that does not exist yet counts as hidden. One that is visible but lacks focus is
// hidden, not raised.
base::Result<void> toggle_dashboard(shell::App& app, Display& display) {
  auto w = app.get_window(kDashboardLabel);
  if (!w) return show_dashboard_window(app, display);
  auto visible = w->is_visible();
  if (!visible) return base::err("Failed to check dashboard visibility: ", visible.message());
  if (*visible) {
    if (auto r = w->hide(); !r) return base::err("Failed to hide dashboard window: ", r.message());
    return {};
  }
  if (auto r = w->show(); !r) return base::err("Failed to show dashboard window: ", r.message());
  if (auto r = w->set_focus(); !r) return base::err("Failed to focus dashboard window: ", r.message());
  return {};
}

}  // namespace tavelin::window
