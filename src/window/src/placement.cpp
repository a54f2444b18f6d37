#include <window/placement.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavelin::window {
namespace {

// The window's outer size. Right after a window is mapped the window manager may not have sized
// its frame yet, and the frame then reads 1 × 1; a frame is never smaller than the window it
// holds, so the size we asked for (the inner size until the window is configured) counts.
base::Result<shell::Size> framed_size(shell::Window& w) {
  BASE_TRY(auto outer, w.outer_size());
  if (auto inner = w.inner_size()) {
    outer.width = std::max(outer.width, inner->width);
    outer.height = std::max(outer.height, inner->height);
  }
  return outer;
}

std::optional<WindowRect> window_rect(shell::Window& w) {
  auto p = w.outer_position();
  auto s = framed_size(w);
  if (!p || !s) return std::nullopt;
  return WindowRect{p->x, p->y, s->width, s->height};
}

LogicalSize logical_size(const Monitor& m) {
  double scale = m.scale > 0 ? m.scale : 1.0;
  return {m.bounds.width / scale, m.bounds.height / scale};
}

void move_into(shell::Window& window, const Monitor& m) {
  auto p = window.outer_position();
  auto s = framed_size(window);
  if (!p || !s) return;
  if (auto to = onscreen_position(m.work_area, *p, *s)) (void)window.set_position(*to);
}

// The window's place and size just before a resize.
struct BeforeResize {
  WindowRect rect;  // outer, as framed_size reads it
  shell::Size inner;
  double scale;
};

std::optional<BeforeResize> before_resize(shell::Window& w) {
  auto rect = window_rect(w);
  auto inner = w.inner_size();
  if (!rect || !inner) return std::nullopt;
  auto scale = w.scale_factor();
  return BeforeResize{*rect, *inner, scale && *scale > 0 ? *scale : 1.0};
}

}  // namespace

std::optional<Monitor> primary(Display& display) {
  auto list = display.monitors();
  if (!list) return std::nullopt;
  auto i = primary_monitor(*list);
  if (!i) return std::nullopt;
  return (*list)[*i];
}

std::optional<Monitor> current_monitor(Display& display, shell::Window& window) {
  auto rect = window_rect(window);
  if (!rect) return std::nullopt;
  auto list = display.monitors();
  if (!list) return std::nullopt;
  auto i = monitor_for_rect(*list, *rect);
  if (!i) return std::nullopt;
  return (*list)[*i];
}

std::optional<Monitor> active_monitor(Display& display, shell::Window& window) {
  auto list = display.monitors();
  if (!list || list->empty()) return std::nullopt;
  if (auto cursor = display.cursor_position()) {
    if (auto i = monitor_at(*list, *cursor)) return (*list)[*i];
  }
  if (auto rect = window_rect(window)) {
    if (auto i = monitor_for_rect(*list, *rect)) return (*list)[*i];
  }
  if (auto i = primary_monitor(*list)) return (*list)[*i];
  return std::nullopt;
}

base::Result<void> position_window_top_center(Display& display, shell::Window& window) {
  auto m = active_monitor(display, window);
  if (!m) return {};
  BASE_TRY(auto outer, framed_size(window));
  return window.set_position(top_center(m->work_area, outer));
}

void nudge_onscreen(Display& display, shell::Window& window) {
  if (auto m = active_monitor(display, window)) move_into(window, *m);
}

void keep_on_own_monitor(Display& display, shell::Window& window) {
  if (auto m = current_monitor(display, window)) move_into(window, *m);
}

namespace {
// A resized window keeps its horizontal centre, then is pulled into the active monitor's work
// area. The new size may reach the window only later (the window manager configures it on its
// own time), so the outer size it will have is worked out from the size asked for, not read.
void place_resized(Display& display, shell::Window& window, const std::optional<BeforeResize>& before,
                   LogicalSize applied) {
  if (!before) return nudge_onscreen(display, window);
  const shell::Position from{before->rect.x, before->rect.y};
  const shell::Size outer{before->rect.width, before->rect.height};
  const shell::Size after = resized_outer(outer, before->inner, applied, before->scale);
  shell::Position to = keep_centre(from, outer.width, after.width);
  if (auto m = active_monitor(display, window)) {
    if (auto inside = onscreen_position(m->work_area, to, after)) to = *inside;
  }
  if (to != from) (void)window.set_position(to);
}
}  // namespace

std::optional<SizeCache::Entry> SizeCache::get(const std::string& label) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(label);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}
void SizeCache::put(const std::string& label, Entry e) {
  std::lock_guard lock(mu_);
  entries_[label] = e;
}
void SizeCache::erase(const std::string& label) {
  std::lock_guard lock(mu_);
  entries_.erase(label);
}

base::Result<void> set_window_size(Display& display, SizeCache& cache, shell::Window& window, std::uint32_t width,
                                   std::uint32_t height) {
  std::optional<LogicalSize> cap;
  if (auto m = current_monitor(display, window)) cap = logical_size(*m);
  const LogicalSize target = overlay_size(width, height, cap);

  // A repeated request is skipped only while the window still has the size it produced: the user
  // may have resized the window by hand since.
  const SizeCache::Entry asked{width, height};
  if (cache.get(window.label()) == asked) {
    auto inner = window.inner_size();
    auto scale = window.scale_factor();
    double s = scale && *scale > 0 ? *scale : 1.0;
    if (inner && std::abs(inner->width / s - target.width) < 1.0 && std::abs(inner->height / s - target.height) < 1.0)
      return {};
  }
  cache.put(window.label(), asked);

  const auto before = before_resize(window);
  if (auto r = window.set_size(target.width, target.height); !r) {
    cache.erase(window.label());
    return base::err("Failed to resize window: ", r.message());
  }
  place_resized(display, window, before, target);
  return {};
}

base::Result<void> set_window_height(Display& display, SizeCache& cache, shell::Window& window, std::uint32_t height,
                                     std::optional<bool> reset_width) {
  const bool reset = reset_width.value_or(false);
  double scale = 1.0;
  std::optional<shell::Size> inner;
  if (!reset) {
    if (auto s = window.scale_factor()) scale = *s;
    if (auto i = window.inner_size()) inner = *i;
  }
  const double width = kept_width(reset, scale, inner);
  const auto before = before_resize(window);
  if (auto r = window.set_size(width, double(height)); !r) return base::err("Failed to resize window: ", r.message());
  cache.put(window.label(), {round_to_u32(width), height});
  place_resized(display, window, before, {width, double(height)});
  return {};
}

base::Result<void> center_overlay(shell::App& app, Display& display) {
  auto main = app.get_window("main");
  if (!main) return base::err("Overlay window not found");
  return position_window_top_center(display, *main);
}

base::Result<void> move_window(shell::App& app, const std::string& direction, std::int32_t step) {
  auto main = app.get_window("main");
  if (!main) return base::err("Main window not found");
  auto p = main->outer_position();
  if (!p) return base::err("Failed to get window position: ", p.message());
  auto to = stepped(*p, direction, step);
  if (!to) return base::err("Invalid direction: ", direction);
  if (auto r = main->set_position(*to); !r) return base::err("Failed to set window position: ", r.message());
  return {};
}

}  // namespace tavelin::window
