#pragma once
// Turns the overlay into a floating panel: above other windows, on every workspace, out of the
// task bar and pager, not focused when mapped, without decorations.
#include <base/result.h>
#include <shell/window.h>
#include <window/display.h>

namespace tavelin::window {
// Errors of the shell's window calls are returned; window-manager hints that the display layer
// cannot set (no X11) are logged and do not fail.
base::Result<void> make_overlay_panel(Display& display, shell::Window& window);
}  // namespace tavelin::window
