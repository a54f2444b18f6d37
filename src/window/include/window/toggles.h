#pragma once
#include <base/result.h>
#include <shell/app.h>

namespace tavelin::window {
base::Result<void> set_always_on_top(shell::App& app, bool enabled);
// The application's task-bar presence: its ordinary windows (all but the overlay and the
// selection windows) are listed in the task bar when `visible`, left out otherwise.
base::Result<void> set_app_icon_visibility(shell::App& app, bool visible);
}  // namespace tavelin::window
