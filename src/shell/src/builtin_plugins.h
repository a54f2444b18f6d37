#pragma once
// The plugins every application gets: `app` (package queries), `event` (page events), `window`
// (a page's own window: geometry, drags, resize and drag-end events) and `service` (requests to
// the program's services, shell/service.h).
#include <shell/plugin.h>

#include <memory>

namespace shell::detail {
std::unique_ptr<Plugin> make_app_plugin();
std::unique_ptr<Plugin> make_event_plugin();
std::unique_ptr<Plugin> make_window_plugin();
std::unique_ptr<Plugin> make_service_plugin();
}  // namespace shell::detail
