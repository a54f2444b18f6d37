/*
 * Gives the overlay its panel behaviour: above other windows, on all workspaces and out of the
 * task bar.
 */
#include <window/panel.h>

#include <base/log.h>

namespace tavelin::window {

base::Result<void> make_overlay_panel(Display& display, shell::Window& window) {
  if (auto r = window.set_always_on_top(true); !r) return r;
  if (auto r = window.set_visible_on_all_workspaces(true); !r) return r;
  if (auto r = window.set_skip_taskbar(true); !r) return r;
  // The display's hints are optional, so their failure is only logged, unlike the settings above.
  if (auto r = display.make_panel(window.native_id()); !r)
    base::log::warn("tavelin::window", "overlay panel hints not set", {{"error", r.message()}});
  return {};
}

}  // namespace tavelin::window
