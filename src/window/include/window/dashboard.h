#pragma once
// The dashboard window: created once, shown centred; a close request only hides it.
#include <base/result.h>
#include <shell/app.h>
#include <window/display.h>

namespace tavelin::window {

inline constexpr const char* kDashboardLabel = "dashboard";

shell::WindowConfig dashboard_config(Display& display);
base::Result<shell::WindowPtr> create_dashboard_window(shell::App& app, Display& display);
void setup_dashboard_close_handler(const shell::WindowPtr& window);
base::Result<void> show_dashboard_window(shell::App& app, Display& display);
base::Result<void> toggle_dashboard(shell::App& app, Display& display);

}  // namespace tavelin::window
