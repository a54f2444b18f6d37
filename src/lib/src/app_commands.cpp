#include <tavelin/app_commands.h>

namespace tavelin {

void register_app_commands(CommandTable& table) {
  table.add_sync("get_app_version", [](CommandContext& c) -> base::Result<Json> {
    return Json(c.app->package().version);
  });
  table.add_sync("exit_app", [](CommandContext& c) -> base::Result<void> {
    c.app->exit(0);
    return {};
  });
}

}  // namespace tavelin
