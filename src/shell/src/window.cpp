/*
 * Checks and completes the calls made on a window before they reach the platform's `_impl`
 * functions. Calls that return a result fail with the closed error once the window is closed,
 * while `native_id` and `emit` answer quietly. The place a window had when it was hidden is kept
 * in `hidden_at_`, so that `show` can ask for it again. In the other direction the `notify_`
 * functions pass events to the callbacks stored by the `on_` functions, and drop repeated focus
 * and size reports. `mu_` guards the callbacks, the kept place and the last reports, and is
 * released before a callback runs.
 */
#include <shell/window.h>

#include <cmath>

namespace shell {

Window::Window(std::string label, bool content_protected)
    : label_(std::move(label)), content_protected_(content_protected) {}

base::Error Window::closed_error() const { return base::err("window \"", label_, "\" is closed"); }

// Returns from the function that uses it, so it fits only where the result type can be made from
// an error. It must come before the `_impl` call it protects.
#define SHELL_WINDOW_OPEN() \
  if (is_closed()) return closed_error()

base::Result<Position> Window::outer_position() {
  SHELL_WINDOW_OPEN();
  return outer_position_impl();
}

base::Result<Size> Window::outer_size() {
  SHELL_WINDOW_OPEN();
  return outer_size_impl();
}

base::Result<Size> Window::inner_size() {
  SHELL_WINDOW_OPEN();
  return inner_size_impl();
}

base::Result<double> Window::scale_factor() {
  SHELL_WINDOW_OPEN();
  return scale_factor_impl();
}

base::Result<void> Window::set_position(Position physical) {
  SHELL_WINDOW_OPEN();
  BASE_TRY_VOID(set_position_impl(physical));
  std::lock_guard lock(mu_);
  hidden_at_.reset();  // moved while hidden: the new place wins
  return {};
}

// Sides that are NaN, infinite or below 1 are refused first, so a bad size is reported as such
// even on a closed window: 0.5 fails, 1 passes.
base::Result<void> Window::set_size(double logical_width, double logical_height) {
  const auto usable = [](double side) { return std::isfinite(side) && side >= 1; };
  if (!usable(logical_width) || !usable(logical_height)) return base::err("invalid window size");
  SHELL_WINDOW_OPEN();
  auto scale = scale_factor_impl();
  // A scale that cannot be read or is not positive counts as 1.0, so the clamp still has a usable
  // factor.
  const double s = scale && *scale > 0 ? *scale : 1.0;
  return set_size_impl(clamp_window_side(logical_width, s), clamp_window_side(logical_height, s));
}

base::Result<void> Window::center() {
  SHELL_WINDOW_OPEN();
  BASE_TRY_VOID(center_impl());
  std::lock_guard lock(mu_);
  hidden_at_.reset();
  return {};
}

base::Result<void> Window::show() {
  SHELL_WINDOW_OPEN();
  std::optional<Position> back;
  {
    std::lock_guard lock(mu_);
    back = hidden_at_;
  }
  // Asked for before the window is mapped, the position is one the window manager honours
  // instead of placing the window by its own rules.
  if (back) {
    // A refused move is ignored on purpose: the window should still appear, if only in another
    // place. A window already visible is not moved.
    if (auto visible = is_visible_impl(); visible && !*visible) (void)set_position_impl(*back);
  }
  BASE_TRY_VOID(show_impl());
  std::lock_guard lock(mu_);
  hidden_at_.reset();
  return {};
}

base::Result<void> Window::hide() {
  SHELL_WINDOW_OPEN();
  // Only a window on screen has a place to keep; hiding a hidden one keeps the earlier place.
  std::optional<Position> at;
  // The position has to be read before `hide_impl`, while the window is still on screen. If either
  // query fails, `at` stays empty and an earlier kept place survives.
  if (auto visible = is_visible_impl(); visible && *visible) {
    if (auto p = outer_position_impl()) at = *p;
  }
  BASE_TRY_VOID(hide_impl());
  if (at) {
    std::lock_guard lock(mu_);
    hidden_at_ = at;
  }
  return {};
}

base::Result<bool> Window::is_visible() {
  SHELL_WINDOW_OPEN();
  return is_visible_impl();
}

base::Result<void> Window::set_focus() {
  SHELL_WINDOW_OPEN();
  return set_focus_impl();
}

base::Result<bool> Window::is_focused() {
  SHELL_WINDOW_OPEN();
  return is_focused_impl();
}

base::Result<void> Window::close() {
  SHELL_WINDOW_OPEN();
  return close_impl();
}

base::Result<void> Window::set_always_on_top(bool on) {
  SHELL_WINDOW_OPEN();
  return set_always_on_top_impl(on);
}

base::Result<void> Window::set_visible_on_all_workspaces(bool on) {
  SHELL_WINDOW_OPEN();
  return set_visible_on_all_workspaces_impl(on);
}

base::Result<void> Window::set_skip_taskbar(bool skip) {
  SHELL_WINDOW_OPEN();
  return set_skip_taskbar_impl(skip);
}

base::Result<void> Window::set_focusable(bool focusable) {
  SHELL_WINDOW_OPEN();
  return set_focusable_impl(focusable);
}

base::Result<void> Window::set_ignore_cursor_events(bool ignore) {
  SHELL_WINDOW_OPEN();
  return set_ignore_cursor_events_impl(ignore);
}

base::Result<void> Window::set_input_region(const std::vector<Rect>& logical_rects) {
  SHELL_WINDOW_OPEN();
  return set_input_region_impl(logical_rects);
}

base::Result<void> Window::set_content_protected(bool on) {
  SHELL_WINDOW_OPEN();
  // Kept before the platform hears of it, so a window realized meanwhile publishes the new
  // value; a refusal puts the old one back.
  const bool was = content_protected_.exchange(on);
  auto r = set_content_protected_impl(on);
  if (!r) content_protected_.store(was);
  return r;
}

base::Result<void> Window::start_move_drag(std::optional<Position> pressed_at) {
  SHELL_WINDOW_OPEN();
  return start_move_drag_impl(pressed_at);
}

base::Result<void> Window::start_resize_drag(ResizeEdge edge) {
  SHELL_WINDOW_OPEN();
  return start_resize_drag_impl(edge);
}

#undef SHELL_WINDOW_OPEN

// 0 stands for a closed window, as there is no error to return here.
std::uint64_t Window::native_id() { return is_closed() ? 0 : native_id_impl(); }

void Window::emit(const std::string& event, const base::Json& payload) {
  if (!is_closed()) emit_impl(event, payload);
}

void Window::on_focus_changed(std::function<void(bool)> cb) {
  std::lock_guard lock(mu_);
  focus_cb_ = std::move(cb);
}

void Window::on_close_requested(std::function<bool()> cb) {
  std::lock_guard lock(mu_);
  close_cb_ = std::move(cb);
}

void Window::on_resized(std::function<void(Size, double)> cb) {
  std::lock_guard lock(mu_);
  resized_cb_ = std::move(cb);
}

void Window::on_move_drag_ended(std::function<void(Position)> cb) {
  std::lock_guard lock(mu_);
  drag_end_cb_ = std::move(cb);
}

void Window::notify_focus(bool focused) {
  std::function<void(bool)> cb;
  {
    std::lock_guard lock(mu_);
    // Only a change is passed on: a second true in a row stops here. The state is recorded even
    // with no callback set, so one added later first hears of the next change.
    if (reported_focus_ == focused) return;
    reported_focus_ = focused;
    cb = focus_cb_;
  }
  // Run without `mu_`, so the callback may itself call functions that lock it, such as `show` or
  // `on_focus_changed`.
  if (cb) cb(focused);
}

// Hands the callback's answer back to the caller; with no callback set the answer is false.
bool Window::notify_close_requested() {
  std::function<bool()> cb;
  {
    std::lock_guard lock(mu_);
    cb = close_cb_;
  }
  return cb && cb();
}

void Window::notify_resized(Size physical, double scale) {
  std::function<void(Size, double)> cb;
  {
    std::lock_guard lock(mu_);
    // Size and scale are compared together, so 800 by 600 at scale 1 followed by 800 by 600 at
    // scale 2 is still reported.
    const std::pair<Size, double> now{physical, scale};
    if (reported_size_ == now) return;
    reported_size_ = now;
    cb = resized_cb_;
  }
  if (cb) cb(physical, scale);
}

// Repeats are not filtered here: two drags that end at the same place give two calls.
void Window::notify_move_drag_ended(Position outer) {
  std::function<void(Position)> cb;
  {
    std::lock_guard lock(mu_);
    cb = drag_end_cb_;
  }
  if (cb) cb(outer);
}

}  // namespace shell
