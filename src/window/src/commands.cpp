/*
 * Connects command names to the window functions that carry them out, naming and typing the
 * arguments each one takes. Handlers hold shared ownership of the display and the size cache,
 * because they run long after registration has returned. The resize commands act on the window
 * that sent the command, while the others are given the application and find their own window.
 */
#include <window/commands.h>

#include <window/dashboard.h>
#include <window/overlay_hit.h>
#include <window/placement.h>
#include <window/toggles.h>

namespace tavelin::window {

void register_window_commands(CommandTable& table, std::shared_ptr<Display> display) {
  // Both resize commands must share one cache: set_window_height records the size it set, so a
  // following set_window_size cannot mistake an older entry for the latest request.
  auto sizes = std::make_shared<SizeCache>();

  table.add_sync("center_overlay",
                 [display](CommandContext& c) -> base::Result<void> { return center_overlay(*c.app, *display); });
  table.add_sync("move_window", arg<std::string>("direction"), arg<std::int32_t>("step"),
                 [](CommandContext& c, std::string direction, std::int32_t step) -> base::Result<void> {
                   return move_window(*c.app, direction, step);
                 });
  table.add_sync("set_window_size", arg<std::uint32_t>("width"), arg<std::uint32_t>("height"),
                 [display, sizes](CommandContext& c, std::uint32_t w, std::uint32_t h) -> base::Result<void> {
                   // A command may arrive without a calling window, and the pointer is
                   // dereferenced just below.
                   if (!c.window) return base::err("Failed to resize window: no calling window");
                   return set_window_size(*display, *sizes, *c.window, w, h);
                 });
  // resetWidth may be left out, which counts as false and keeps the window's current width.
  table.add_sync("set_window_height", arg<std::uint32_t>("height"), opt<bool>("resetWidth"),
                 [display, sizes](CommandContext& c, std::uint32_t h, std::optional<bool> reset) -> base::Result<void> {
                   if (!c.window) return base::err("Failed to resize window: no calling window");
                   return set_window_height(*display, *sizes, *c.window, h, reset);
                 });
  table.add_sync("set_overlay_hit_regions", arg<std::vector<HitRect>>("regions"), arg<bool>("forceAll"),
                 [](CommandContext& c, std::vector<HitRect> regions, bool force_all) -> base::Result<void> {
                   // The state is looked up on each call rather than captured, so it may be
                   // registered after the commands are. Until then the command fails with an
                   // error.
                   auto hit = c.app->state<OverlayHit>();
                   if (!hit) return base::err("OverlayHit state is not registered");
                   return set_overlay_hit_regions(*c.app, *hit, std::move(regions), force_all);
                 });
  table.add_sync("open_dashboard", [display](CommandContext& c) -> base::Result<void> {
    return show_dashboard_window(*c.app, *display);
  });
  table.add_sync("toggle_dashboard",
                 [display](CommandContext& c) -> base::Result<void> { return toggle_dashboard(*c.app, *display); });
  table.add_sync("set_always_on_top", arg<bool>("enabled"),
                 [](CommandContext& c, bool on) -> base::Result<void> { return set_always_on_top(*c.app, on); });
  table.add_sync("set_app_icon_visibility", arg<bool>("visible"),
                 [](CommandContext& c, bool visible) -> base::Result<void> {
                   return set_app_icon_visibility(*c.app, visible);
                 });
}

}  // namespace tavelin::window
