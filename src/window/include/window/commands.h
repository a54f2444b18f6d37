#pragma once
#include <tavelin/command/table.h>
#include <window/display.h>

#include <memory>

namespace tavelin::window {
// center_overlay, move_window, set_window_size, set_window_height, set_overlay_hit_regions,
// open_dashboard, toggle_dashboard, set_always_on_top, set_app_icon_visibility.
// `set_overlay_hit_regions` needs the OverlayHit state in the app's registry.
void register_window_commands(CommandTable& table, std::shared_ptr<Display> display);
}  // namespace tavelin::window
