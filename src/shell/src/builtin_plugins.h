#pragma once
// The plugins every application gets: `app` (package queries), `event` (page events) and
// `window` (a page's own window: geometry, drags, resize and drag-end events).
#include <shell/plugin.h>

#include <memory>

namespace shell::detail {
std::unique_ptr<Plugin> make_app_plugin();
std::unique_ptr<Plugin> make_event_plugin();
std::unique_ptr<Plugin> make_window_plugin();
// "Command plugin:NAME|COMMAND not found", for a granted command the plugin does not know.
std::string unknown_plugin_command(std::string_view plugin, std::string_view command);
}  // namespace shell::detail
