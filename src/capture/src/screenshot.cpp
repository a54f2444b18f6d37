/*
 * Takes screenshots in three stages: choose a monitor from a window's rectangle, hide protected
 * windows while the screen is read, then encode to base64 PNG. Grabbing and encoding run on the
 * blocking pool, while windows are hidden and shown from the coroutines around it. The bug-report
 * path also lifts the calling window's protection first and sets it again through a destructor.
 * Errors come back as texts with a prefix naming the failed step.
 */
#include <capture/screenshot.h>

#include <window/diagnostics.h>
#include <window/placement.h>

#include <algorithm>
#include <exception>

namespace tavelin::capture {
namespace {
// A job on the blocking pool whose own exception reads as a panicked task.
template <class F>
shell::Task<base::Result<std::string>> encode_on_blocking_pool(shell::App& app, F fn) {
  // Two results are nested: the outer one fails when `fn` throws, the inner one is what `fn`
  // returned and passes through unchanged.
  auto out = co_await app.runtime().run_blocking(std::move(fn));
  if (!out) co_return base::err("Task panicked: ", out.message());
  co_return std::move(*out);
}

// Stops at the first failure, so the list can be shorter than `rects`, with the failure as its
// last entry.
[[gnu::noinline]] std::vector<base::Result<Image>> grab_all(ScreenGrabber& grabber,
                                                            const std::vector<shell::Rect>& rects) {
  std::vector<base::Result<Image>> out;
  out.reserve(rects.size());
  for (const auto& r : rects) {
    bool threw = false;
    std::string panic;
    try {
      out.push_back(grabber.grab(r));
    } catch (const std::exception& e) {
      threw = true;
      panic = e.what();
    }
    // Either the try block or this line adds the entry for `r`, so back() below is the current
    // rectangle's result.
    if (threw) out.emplace_back(base::Error{"Task panicked: " + panic});
    if (!out.back()) break;
  }
  return out;
}
}  // namespace

std::optional<Crop> window_crop(const window::WindowRect& win, const shell::Rect& mon, std::uint32_t iw,
                                std::uint32_t ih) {
  // The part of the window that lies on the monitor: a window sticking out on any side is cut
  // at the monitor's edge rather than shifted.
  const std::int64_t left = std::max<std::int64_t>(win.x, mon.x);
  const std::int64_t top = std::max<std::int64_t>(win.y, mon.y);
  // Edges are computed in 64 bits so that position plus size can't overflow. A window at x -100,
  // 300 wide, on a 1920-pixel monitor at 0 has left 0 and right 200, giving a crop at x 0 of width
  // 200.
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{win.x} + std::max<std::uint32_t>(win.width, 1),
                                                    std::int64_t{mon.x} + iw);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{win.y} + std::max<std::uint32_t>(win.height, 1),
                                                     std::int64_t{mon.y} + ih);
  // A window that merely touches the monitor's edge has right == left and counts as outside.
  if (right <= left || bottom <= top) return std::nullopt;
  return Crop{std::uint32_t(left - mon.x), std::uint32_t(top - mon.y), std::uint32_t(right - left),
              std::uint32_t(bottom - top)};
}

std::vector<shell::WindowPtr> hide_protected_windows(shell::App& app, const shell::Window* except) {
  std::vector<shell::WindowPtr> hidden;
  for (const auto& w : app.windows()) {
    if (w.get() == except || !w->is_content_protected()) continue;
    // A window whose visibility can't be read is treated like an invisible one and left alone.
    auto visible = w->is_visible();
    if (!visible || !*visible) continue;
    // Only windows that were really hidden are returned, so show_windows doesn't reveal one that
    // was already out of sight.
    if (w->hide()) hidden.push_back(w);
  }
  return hidden;
}

void show_windows(const std::vector<shell::WindowPtr>& windows) {
  // Errors are dropped so that one failing window doesn't keep the rest hidden.
  for (const auto& w : windows) (void)w->show();
}

shell::Task<std::vector<base::Result<Image>>> grab_unprotected(shell::App& app, ScreenGrabber& grabber,
                                                               std::vector<shell::Rect> rects,
                                                               const shell::Window* except) {
  auto hidden = hide_protected_windows(app, except);
  if (!hidden.empty()) co_await shell::Runtime::sleep(kHideSettle);
  // `rects` is a by-value parameter held in the coroutine frame, so the job's reference stays
  // valid until the await ends. The grabber must be kept alive by the caller.
  auto results = co_await app.runtime().run_blocking([&grabber, &rects]() { return grab_all(grabber, rects); });
  // Done before looking at the outcome, so the windows return after a failed grab as well.
  show_windows(hidden);
  if (!results) co_return std::vector<base::Result<Image>>{base::Error{"Task panicked: " + results.message()}};
  co_return std::move(*results);
}

namespace {

std::optional<window::WindowRect> rect_of(shell::Window& w) {
  auto p = w.outer_position();
  auto s = w.outer_size();
  if (!p || !s) return std::nullopt;
  return window::WindowRect{p->x, p->y, s->width, s->height};
}

base::Result<window::Monitor> choose(window::Display& display, const window::WindowRect& target) {
  auto list = display.monitors();
  if (!list) return base::err("Failed to get monitors: ", list.message());
  // An empty list has to be turned away before the lookup below, whose optional result is
  // dereferenced unchecked.
  if (list->empty()) return base::err("No monitors found");
  return (*list)[*window::monitor_for_rect(*list, target)];
}

}  // namespace

shell::Task<base::Result<std::string>> capture_to_base64(shell::App& app, window::Display& display,
                                                         ScreenGrabber& grabber, shell::WindowPtr window) {
  window::WindowRect target{};
  if (auto r = window ? rect_of(*window) : std::nullopt) {
    // The target falls back from the window's rectangle to the primary monitor, and stays all
    // zeros if neither is known; choose() then still picks from the list.
    target = *r;
  } else if (auto m = window::primary(display)) {
    target = {m->bounds.x, m->bounds.y, std::uint32_t(m->bounds.width), std::uint32_t(m->bounds.height)};
  }
  auto monitor = choose(display, target);
  if (!monitor) co_return monitor.error();
  std::vector<shell::Rect> rects{monitor->bounds};
  // With nullptr nothing is exempt: the calling window is hidden as well if it is protected.
  auto images = co_await grab_unprotected(app, grabber, std::move(rects), nullptr);
  if (images.empty() || !images[0]) {
    std::string why = images.empty() ? "no image" : images[0].message();
    // A panic text is passed on as it stands, without the capture prefix.
    if (why.rfind("Task panicked: ", 0) == 0) co_return base::Error{why};
    co_return base::err("Failed to capture image: ", why);
  }
  // Encoding reads `images` by reference, which holds because this frame waits for the job.
  auto text = co_await encode_on_blocking_pool(app, [&images]() -> base::Result<std::string> {
    auto png = encode_png_base64(images[0].value());
    if (!png) return base::err("Failed to encode to PNG: ", png.message());
    return png;
  });
  co_return text;
}

base::Result<std::string> capture_window_region_base64(window::Display& display, ScreenGrabber& grabber,
                                                       const window::WindowRect& rect) {
  BASE_TRY(auto monitor, choose(display, rect));
  const auto& b = monitor.bounds;
  // Only the window's part of the monitor is read: a bug report of a small window costs a small
  // grab, not a whole monitor.
  auto c = window_crop(rect, b, std::uint32_t(std::max(b.width, 0)), std::uint32_t(std::max(b.height, 0)));
  if (!c) return base::err("Window is outside the captured monitor");
  // The crop is relative to the monitor and the grabber wants desktop coordinates: crop x 80 on a
  // monitor starting at 1920 reads from 2000.
  auto image = grabber.grab({b.x + int(c->x), b.y + int(c->y), int(c->width), int(c->height)});
  if (!image) return base::err("Failed to capture image: ", image.message());
  auto png = encode_png_base64(*image);
  if (!png) return base::err("Failed to encode to PNG: ", png.message());
  return png;
}

shell::Task<base::Result<std::string>> capture_bug_report_screenshot(shell::App& app, window::Display& display,
                                                                     ScreenGrabber& grabber, shell::WindowPtr window,
                                                                     bool restore_protected) {
  if (!window) co_return base::err("Failed to disable content protection: no calling window");
  if (auto r = window->set_content_protected(false); !r)
    co_return base::err("Failed to disable content protection: ", r.message());

  base::Result<std::string> result = base::err("Failed to get window position: unknown");
  // Protection goes back on whatever happens between here and the end, exceptions included.
  struct Restore {
    shell::Window& w;
    bool on;
    // A destructor can't return an error, so a failure is only printed. The value set is the
    // caller's `restore_protected`, not the state found at the start. `w` stays valid because the
    // `window` parameter outlives this local.
    ~Restore() {
      if (auto r = w.set_content_protected(on); !r)
        window::print_error_line("Failed to restore content protection after bug capture: " + r.message());
    }
  } restore{*window, restore_protected};

  co_await shell::Runtime::sleep(kUnprotectPause);
  // Position and size are read after the pause, so a move made during it is taken into account.
  auto pos = window->outer_position();
  if (!pos) co_return base::err("Failed to get window position: ", pos.message());
  auto size = window->outer_size();
  if (!size) co_return base::err("Failed to get window size: ", size.message());
  const window::WindowRect rect{pos->x, pos->y, size->width, size->height};

  // Other protected windows stay out of the picture; the calling one is unprotected now.
  auto hidden = hide_protected_windows(app, window.get());
  if (!hidden.empty()) co_await shell::Runtime::sleep(kHideSettle);
  // The result is stored rather than returned at once, because the hidden windows must be shown
  // first. An exception in the job arrives here as an error, so that step is still reached.
  result = co_await encode_on_blocking_pool(app, [&display, &grabber, rect]() -> base::Result<std::string> {
    return capture_window_region_base64(display, grabber, rect);
  });
  show_windows(hidden);
  co_return result;
}

base::Result<void> set_window_content_protected(shell::Window& window, bool on) {
  if (auto r = window.set_content_protected(on); !r)
    return base::err("Failed to set content protection: ", r.message());
  return {};
}

}  // namespace tavelin::capture
