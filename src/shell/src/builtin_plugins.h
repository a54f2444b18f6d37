#pragma once
// The plugins every application gets: `app` (package queries), `event` (page events) and
// `window` (a page's own window: geometry, drags, resize and drag-end events).
#include <shell/plugin.h>

#include <memory>

namespace shell::detail {
std::unique_ptr<Plugin> make_app_plugin();
std::unique_ptr<Plugin> make_event_plugin();
std::unique_ptr<Plugin> make_window_plugin();
}  // namespace shell::detail
