/*
 * Binds the capture functions to command names, turning their results into what the command table
 * expects. Handlers that need the selection state look it up in the app on each call and report an
 * error if it is absent. The display and the grabber are shared by the handlers that read the
 * screen.
 */
#include <capture/commands.h>

#include <capture/screenshot.h>
#include <capture/selection.h>

namespace tavelin::capture {

void register_capture_commands(CommandTable& table, std::shared_ptr<window::Display> display,
                               std::shared_ptr<ScreenGrabber> grabber) {
  table.add_sync("close_overlay_window", [](CommandContext& c) -> base::Result<void> {
    auto state = c.app->state<CaptureState>();
    if (!state) return base::err("CaptureState state is not registered");
    close_overlay_window(*c.app, *state);
    return {};
  });
  table.add_sync("set_window_content_protected", arg<bool>("protected"),
                 [](CommandContext& c, bool on) -> base::Result<void> {
                   if (!c.window) return base::err("Failed to set content protection: no calling window");
                   return set_window_content_protected(*c.window, on);
                 });
  // The shared pointers live in the closure, not in the coroutine frame, so the stored handler
  // must outlive a suspended call. The context is taken by value because a reference could dangle
  // across the co_await.
  table.add_async("start_screen_capture", [display, grabber](CommandContext c) -> shell::Task<base::Result<void>> {
    auto state = c.app->state<CaptureState>();
    if (!state) co_return base::err("CaptureState state is not registered");
    co_return co_await start_screen_capture(*c.app, *display, *grabber, *state);
  });
  table.add_async("capture_selected_area", arg<SelectionCoords>("coords"), arg<std::uint64_t>("monitorIndex"),
                  [](CommandContext c, SelectionCoords coords, std::uint64_t index) -> shell::Task<base::Result<Json>> {
                    auto state = c.app->state<CaptureState>();
                    if (!state) co_return base::err("CaptureState state is not registered");
                    // Checked before narrowing: with a 32-bit unsigned, 4294967296 would become 0
                    // and select another monitor's image.
                    if (index > std::numeric_limits<unsigned>::max())
                      co_return base::err("No captured image found for monitor ", std::to_string(index));
                    auto text = capture_selected_area(*c.app, *state, coords, unsigned(index));
                    if (!text) co_return text.error();
                    co_return Json(std::move(text).value());
                  });
  table.add_async("capture_to_base64", [display, grabber](CommandContext c) -> shell::Task<base::Result<Json>> {
    // A null window is accepted here; the capture then aims at the primary monitor.
    auto text = co_await capture_to_base64(*c.app, *display, *grabber, c.window);
    if (!text) co_return text.error();
    co_return Json(std::move(text).value());
  });
  table.add_async("capture_bug_report_screenshot", arg<bool>("restoreProtected"),
                  [display, grabber](CommandContext c, bool restore) -> shell::Task<base::Result<Json>> {
                    // Unlike capture_to_base64, this one answers a null window with an error, as
                    // it has to change that window's protection.
                    auto text = co_await capture_bug_report_screenshot(*c.app, *display, *grabber, c.window, restore);
                    if (!text) co_return text.error();
                    co_return Json(std::move(text).value());
                  });
}

}  // namespace tavelin::capture
