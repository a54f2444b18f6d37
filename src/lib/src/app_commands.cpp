/*
 * Registers three synchronous commands that take no arguments from the page: one returns the
 * package version, one the backend settings as an object with camelCase keys, and one asks the app
 * to exit with code 0.
 */
#include <tavelin/app_commands.h>
#include <tavelin/backend_settings.h>

namespace tavelin {

void register_app_commands(CommandTable& table) {
  table.add_sync("get_app_version", [](CommandContext& c) -> base::Result<Json> {
    return Json(c.app->package().version);
  });
  table.add_sync("get_backend_settings", [](CommandContext&) -> base::Result<Json> {
    const auto& s = backend_settings();
    Json reply = Json::object();
    reply["url"] = s.url;
    reply["functionsUrl"] = s.functions_url;
    reply["publishableKey"] = s.publishable_key;
    return reply;
  });
  table.add_sync("exit_app", [](CommandContext& c) -> base::Result<void> {
    c.app->exit(0);
    return {};
  });
}

}  // namespace tavelin
