// Every plugin's command table against the embedded permission set: a row no window is granted
// can never be called, and a granted command without a row answers "not found". The permission
// set is the product's, shared with builds for other desktops, so some of what it grants has no
// row here; those commands are listed below, and the list must stay exact.
#include <api/machine_id.h>
#include <net/http_plugin.h>
#include <plugins/analytics.h>
#include <plugins/clipboard.h>
#include <plugins/dialog.h>
#include <plugins/keychain.h>
#include <plugins/opener.h>
#include <shell/app.h>
#include <shell/fake_backend.h>
#include <shortcuts/plugin.h>
#include <tavelin/database/sql_plugin.h>
#include <tavelin/startup/context.h>
#include <updater/plugin.h>
#include <window/autostart.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tavelin {
namespace {

using Commands = std::set<std::string>;

// Granted plugins this program does not have.
const std::set<std::string> kAbsentPlugins = {
    "image",              // images are read and written by the clipboard plugin itself
    "macos-permissions",  // macOS only
    "menu",
    "path",
    "resources",
    "shell",
    "tray",
    "webview",
};

// Granted commands of plugins this program has, without a row: no page calls them.
const std::map<std::string, Commands> kWithoutRow = {
    {"posthog", {"alias", "identify", "reset"}},
    {"updater", {"download", "install"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "monitor_from_point",
      "primary_monitor",
      "theme",
      "title"}},
};

// The plugins the program registers, built-in ones included: those of start-up and those the
// set-up hook adds, over the simulated desktop parts (a table does not depend on them).
std::map<std::string, Commands> program_plugins() {
  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  plugins.push_back(make_sql_plugin());
  plugins.push_back(plugins::make_opener_plugin(std::make_shared<plugins::SimulatedOpener>()));
  plugins.push_back(updater::make_updater_plugin(nullptr, updater::UpdaterOptions{}));
  plugins.push_back(net::make_http_plugin(nullptr));
  plugins.push_back(plugins::make_keychain_plugin(std::make_shared<plugins::SimulatedSecretStore>()));
  plugins.push_back(plugins::make_dialog_plugin(std::make_shared<plugins::SimulatedDialogs>()));
  plugins.push_back(plugins::make_analytics_plugin({}, nullptr, nullptr));
  plugins.push_back(api::make_machine_id_plugin(nullptr));
  plugins.push_back(plugins::make_clipboard_plugin(std::make_shared<plugins::SimulatedClipboard>()));
  plugins.push_back(window::make_autostart_plugin({}));
  plugins.push_back(shortcuts::make_global_shortcut_plugin(nullptr, nullptr));

  std::map<std::string, Commands> out;
  for (const auto& p : plugins) {
    const auto names = p->commands().names();
    out[std::string(p->name())] = Commands(names.begin(), names.end());
  }
  // The shell's own plugins come with every application.
  auto app = shell::AppBuilder().build(shell::Context{}, std::make_unique<shell::FakeBackend>());
  EXPECT_TRUE(app) << app.message();
  if (app) {
    for (const char* name : {"app", "event", "window", "service"}) {
      auto* p = (*app)->plugin(name);
      EXPECT_TRUE(p) << name;
      if (!p) continue;
      const auto names = p->commands().names();
      out[name] = Commands(names.begin(), names.end());
    }
  }
  return out;
}

std::map<std::string, Commands> granted_commands() {
  auto ctx = parse_context(embedded_app_config(), embedded_capabilities());
  EXPECT_TRUE(ctx) << ctx.message();
  std::map<std::string, Commands> out;
  if (!ctx) return out;
  for (const auto& cap : ctx->permissions.capabilities)
    for (const auto& [plugin, commands] : cap.commands) out[plugin].insert(commands.begin(), commands.end());
  return out;
}

Commands minus(const Commands& a, const Commands& b) {
  Commands out;
  for (const auto& x : a)
    if (!b.count(x)) out.insert(x);
  return out;
}

TEST(PluginGrants, EveryRowIsGrantedAndEveryGrantHasARowOrIsListed) {
  const auto plugins = program_plugins();
  const auto granted = granted_commands();
  ASSERT_TRUE(plugins.count("sql") && plugins.count("window") && granted.count("sql")) << "nothing to compare";

  for (const auto& [name, rows] : plugins) {
    const auto grants = granted.count(name) ? granted.at(name) : Commands{};
    EXPECT_EQ(minus(rows, grants), Commands{}) << "rows of plugin " << name << " that no window may call";
    const auto without = kWithoutRow.count(name) ? kWithoutRow.at(name) : Commands{};
    EXPECT_EQ(minus(grants, rows), without) << "granted commands of plugin " << name << " without a row";
  }
  for (const auto& [name, grants] : granted) {
    if (plugins.count(name)) continue;
    EXPECT_TRUE(kAbsentPlugins.count(name)) << "plugin " << name << " is granted but the program has none";
  }
  for (const auto& name : kAbsentPlugins) {
    EXPECT_TRUE(granted.count(name)) << name << " is listed as absent but not granted";
    EXPECT_FALSE(plugins.count(name)) << name << " is listed as absent but the program has it";
  }
  for (const auto& [name, commands] : kWithoutRow) EXPECT_TRUE(plugins.count(name)) << name;
}

}  // namespace
}  // namespace tavelin
