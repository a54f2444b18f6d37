// The built-in `app` plugin: what a page may ask about the application's package.
#include "builtin_plugins.h"

#include <shell/app.h>

namespace shell::detail {

namespace {

class AppPlugin final : public Plugin {
 public:
  AppPlugin() {
    commands_.add_sync("name",
                       [](CommandContext& c) -> base::Result<Json> { return Json(c.app->package().product_name); });
    commands_.add_sync("version",
                       [](CommandContext& c) -> base::Result<Json> { return Json(c.app->package().version); });
    commands_.add_sync("identifier",
                       [](CommandContext& c) -> base::Result<Json> { return Json(c.app->package().identifier); });
    // The Linux build ships as a Debian package only, so the bundle format is fixed.
    commands_.add_sync("bundle_type", [](CommandContext&) -> base::Result<Json> { return Json("deb"); });
    commands_.add_sync("shell_version",
                       [](CommandContext&) -> base::Result<Json> { return Json(std::string(shell_version())); });
  }
  std::string_view name() const override { return "app"; }
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }

}  // namespace shell::detail
