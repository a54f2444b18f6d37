/*
 * Looks windows up through the app handle on each call and hands a failed window operation back as
 * an error text.
 */
#include <window/toggles.h>

#include <window/diagnostics.h>

namespace tavelin::window {

base::Result<void> set_always_on_top(shell::App& app, bool enabled) {
  auto main = app.get_window("main");
  if (!main) return base::err("Main window not found");
  if (auto r = main->set_always_on_top(enabled); !r) return base::err("Failed to set always on top: ", r.message());
  return {};
}

base::Result<void> set_app_icon_visibility(shell::App& app, bool visible) {
  for (const auto& w : app.windows()) {
    const std::string& label = w->label();
    if (label == "main" || label.rfind("capture-overlay-", 0) == 0) continue;  // never in the task bar
    // Ends at the first window that refuses, so windows earlier in the list keep the new setting
    // and later ones are not touched.
    if (auto r = w->set_skip_taskbar(!visible); !r) {
      std::string text = "Failed to set activation policy: " + r.message();
      print_error_line(text);
      return base::Error{text};
    }
  }
  return {};
}

}  // namespace tavelin::window
