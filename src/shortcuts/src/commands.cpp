/*
 * Gives the pages commands to replace, check and query the shortcut table. Each handler that needs
 * the table looks it up in the app's state when called, so the state may be added after the
 * commands.
 */
#include <shortcuts/commands.h>

#include <shortcuts/shortcut_table.h>

namespace tavelin::shortcuts {

void register_shortcut_commands(CommandTable& table, std::shared_ptr<KeyGrabber> keys,
                                std::shared_ptr<window::Display> display) {
  (void)display;
  table.add_sync("update_shortcuts", arg<ShortcutsConfig>("config"),
                 [keys](CommandContext& c, ShortcutsConfig config) -> base::Result<void> {
                   // Both objects are required before anything is touched; a missing one fails the
                   // command and leaves the current grabs alone.
                   auto registered = c.app->state<RegisteredShortcuts>();
                   auto moves = c.app->state<window::MoveWindowState>();
                   if (!registered || !moves) return base::err("shortcut state is not registered");
                   return update_shortcuts(*c.app, *keys, *registered, *moves, config);
                 });
  table.add_sync("validate_shortcut_key", arg<std::string>("key"),
                 [](CommandContext&, std::string key) -> base::Result<Json> {
                   return Json(validate_shortcut_key(key));
                 });
  table.add_sync("get_registered_shortcuts", [](CommandContext& c) -> base::Result<Json> {
    Json out = Json::object();
    // Missing state gives an empty object, not an error. The loop runs over a copy, so the table's
    // lock is not held meanwhile.
    if (auto registered = c.app->state<RegisteredShortcuts>())
      for (const auto& [action, accelerator] : registered->snapshot()) out[action] = accelerator;
    return out;
  });
  table.add_sync("check_shortcuts_registered", [](CommandContext& c) -> base::Result<Json> {
    auto registered = c.app->state<RegisteredShortcuts>();
    return Json(registered && !registered->empty());
  });
}

}  // namespace tavelin::shortcuts
