#pragma once
// A native window hosting one web view. Every public method may be called from any thread: the
// backend runs the native call on the main thread (inline when already there, otherwise it
// posts and, for getters and fallible setters, waits for the answer). Never call a method that
// waits from code the main thread itself is waiting on.
//
// The public methods are this class's own: they hold what every window promises (a closed
// window refuses calls with one error, sizes are checked and cut the same way, a hidden window
// comes back where it was, callbacks hear of each change once). A backend implements only the
// protected `*_impl` steps, the native calls, and reports what the toolkit tells it through the
// protected `notify_*` and `mark_closed` methods.
#include <base/json.h>
#include <base/result.h>
#include <shell/geometry.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shell {

class Window {
 public:
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  // True once the window is destroyed; every call then fails with "window "<label>" is closed".
  bool is_closed() const { return closed_.load(); }

  // Geometry: positions are physical pixels, sizes set by callers are logical pixels.
  base::Result<Position> outer_position();
  base::Result<Size> outer_size();  // physical
  base::Result<Size> inner_size();  // physical
  base::Result<double> scale_factor();
  base::Result<void> set_position(Position physical);
  // Sizes below 1 or not finite are refused; each side is cut to kMaxWindowSide physical pixels.
  base::Result<void> set_size(double logical_width, double logical_height);
  base::Result<void> center();

  // A window shown again after hide() comes back at the position it was hidden at (unless it was
  // moved in between): window managers otherwise place a window anew each time it is mapped.
  base::Result<void> show();
  base::Result<void> hide();
  base::Result<bool> is_visible();
  base::Result<void> set_focus();
  base::Result<bool> is_focused();
  base::Result<void> close();  // destroys the window

  base::Result<void> set_always_on_top(bool on);
  base::Result<void> set_visible_on_all_workspaces(bool on);
  base::Result<void> set_skip_taskbar(bool skip);
  base::Result<void> set_focusable(bool focusable);
  // Click-through: true = every click passes to the windows beneath.
  base::Result<void> set_ignore_cursor_events(bool ignore);
  // Clicks are taken only inside these rectangles (logical pixels from the top-left);
  // an empty list lets every click through.
  base::Result<void> set_input_region(const std::vector<Rect>& logical_rects);
  // Flag kept per window; backends without a native equivalent only store it.
  base::Result<void> set_content_protected(bool on);
  bool is_content_protected() const { return content_protected_.load(); }

  // Window-manager drags, started while the pointer's left button is held down over the window
  // (a page's drag region or resize grip): the window follows the pointer until the button goes
  // up. Fails when the button is not down. `pressed_at` (logical pixels on the screen) is where
  // the button went down, when known: the window then keeps the offset it had under the pointer
  // at the press, however far the pointer moved before the drag began.
  base::Result<void> start_move_drag(std::optional<Position> pressed_at);
  base::Result<void> start_resize_drag(ResizeEdge edge);

  // Native id (an X11 window id on X11; 0 when closed, unrealized or unknown).
  std::uint64_t native_id();

  // Called on the main thread when the window gains (true) or loses (false) key focus,
  // once per change. Replaces an earlier callback.
  void on_focus_changed(std::function<void(bool focused)> cb);
  // Called on the main thread when the user asks to close the window. Return true to keep the
  // window (the handler hid it, say), false to let it close.
  void on_close_requested(std::function<bool()> cb);
  // Called on the main thread whenever the inner size (physical pixels) or the scale factor
  // changed, once per change. Replaces an earlier callback.
  void on_resized(std::function<void(Size physical, double scale)> cb);
  // Called on the main thread when a move begun by start_move_drag has ended (the button went
  // up, which the page itself may never see), with the window's outer position then. Replaces
  // an earlier callback.
  void on_move_drag_ended(std::function<void(Position outer)> cb);

  // Delivers an event to this window's page listeners; dropped once the window is closed.
  void emit(const std::string& event, const base::Json& payload);

 protected:
  Window(std::string label, bool content_protected);

  // The error every call of a closed window answers with.
  base::Error closed_error() const;

  // The platform steps. Each runs after the shared checks above have passed; a backend whose
  // native window can go away between the check and the step (a call posted to the main thread)
  // answers closed_error() itself then. set_size_impl gets sides already checked and cut.
  virtual base::Result<Position> outer_position_impl() = 0;
  virtual base::Result<Size> outer_size_impl() = 0;
  virtual base::Result<Size> inner_size_impl() = 0;
  virtual base::Result<double> scale_factor_impl() = 0;
  virtual base::Result<void> set_position_impl(Position physical) = 0;
  virtual base::Result<void> set_size_impl(double logical_width, double logical_height) = 0;
  virtual base::Result<void> center_impl() = 0;
  virtual base::Result<void> show_impl() = 0;
  virtual base::Result<void> hide_impl() = 0;
  virtual base::Result<bool> is_visible_impl() = 0;
  virtual base::Result<void> set_focus_impl() = 0;
  virtual base::Result<bool> is_focused_impl() = 0;
  virtual base::Result<void> close_impl() = 0;
  virtual base::Result<void> set_always_on_top_impl(bool on) = 0;
  virtual base::Result<void> set_visible_on_all_workspaces_impl(bool on) = 0;
  virtual base::Result<void> set_skip_taskbar_impl(bool skip) = 0;
  virtual base::Result<void> set_focusable_impl(bool focusable) = 0;
  virtual base::Result<void> set_ignore_cursor_events_impl(bool ignore) = 0;
  virtual base::Result<void> set_input_region_impl(const std::vector<Rect>& logical_rects) = 0;
  // The flag itself is kept here; the step only tells the platform.
  virtual base::Result<void> set_content_protected_impl(bool on) = 0;
  virtual base::Result<void> start_move_drag_impl(std::optional<Position> pressed_at) = 0;
  virtual base::Result<void> start_resize_drag_impl(ResizeEdge edge) = 0;
  virtual std::uint64_t native_id_impl() = 0;
  virtual void emit_impl(const std::string& event, const base::Json& payload) = 0;

  // What the platform reports, on the main thread. Each reaches its callback once per change.
  void notify_focus(bool focused);
  // True when the window is to stay open (the callback kept it).
  bool notify_close_requested();
  void notify_resized(Size physical, double scale);
  void notify_move_drag_ended(Position outer);
  // The native window is gone: from now on every call answers closed_error().
  void mark_closed() { closed_.store(true); }

 private:
  const std::string label_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> content_protected_;

  mutable std::mutex mu_;              // guards what follows; never held across a platform step or callback
  std::optional<Position> hidden_at_;  // where hide() found the window, until it is shown or moved
  std::function<void(bool)> focus_cb_;
  std::function<bool()> close_cb_;
  std::function<void(Size, double)> resized_cb_;
  std::function<void(Position)> drag_end_cb_;
  std::optional<bool> reported_focus_;
  std::optional<std::pair<Size, double>> reported_size_;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace shell
