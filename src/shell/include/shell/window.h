#pragma once
// A native window hosting one web view. Every method may be called from any thread: the
// backend runs the native call on the main thread (inline when already there, otherwise it
// posts and, for getters and fallible setters, waits for the answer). Never call a method that
// waits from code the main thread itself is waiting on.
#include <base/json.h>
#include <base/result.h>
#include <shell/geometry.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

class Window {
 public:
  virtual ~Window() = default;
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  virtual const std::string& label() const = 0;

  // Geometry: positions are physical pixels, sizes set by callers are logical pixels.
  virtual base::Result<Position> outer_position() = 0;
  virtual base::Result<Size> outer_size() = 0;  // physical
  virtual base::Result<Size> inner_size() = 0;  // physical
  virtual base::Result<double> scale_factor() = 0;
  virtual base::Result<void> set_position(Position physical) = 0;
  // Sizes below 1 or not finite are refused; each side is cut to kMaxWindowSide physical pixels.
  virtual base::Result<void> set_size(double logical_width, double logical_height) = 0;
  virtual base::Result<void> center() = 0;

  virtual base::Result<void> show() = 0;
  virtual base::Result<void> hide() = 0;
  virtual base::Result<bool> is_visible() = 0;
  virtual base::Result<void> set_focus() = 0;
  virtual base::Result<bool> is_focused() = 0;
  virtual base::Result<void> close() = 0;  // destroys the window

  virtual base::Result<void> set_always_on_top(bool on) = 0;
  virtual base::Result<void> set_visible_on_all_workspaces(bool on) = 0;
  virtual base::Result<void> set_skip_taskbar(bool skip) = 0;
  virtual base::Result<void> set_focusable(bool focusable) = 0;
  // Click-through: true = every click passes to the windows beneath.
  virtual base::Result<void> set_ignore_cursor_events(bool ignore) = 0;
  // Clicks are taken only inside these rectangles (logical pixels from the top-left);
  // an empty list lets every click through.
  virtual base::Result<void> set_input_region(const std::vector<Rect>& logical_rects) = 0;
  // Flag kept per window; backends without a native equivalent only store it.
  virtual base::Result<void> set_content_protected(bool on) = 0;
  virtual bool is_content_protected() const = 0;

  // Window-manager drags, started while the pointer's left button is held down over the window
  // (a page's drag region or resize grip): the window follows the pointer until the button goes
  // up. Fails when the button is not down. `pressed_at` (logical pixels on the screen) is where
  // the button went down, when known: the window then keeps the offset it had under the pointer
  // at the press, however far the pointer moved before the drag began.
  virtual base::Result<void> start_move_drag(std::optional<Position> pressed_at) = 0;
  virtual base::Result<void> start_resize_drag(ResizeEdge edge) = 0;

  // Native id (an X11 window id on X11; 0 when unrealized or unknown).
  virtual std::uint64_t native_id() = 0;

  // Called on the main thread when the window gains (true) or loses (false) key focus,
  // once per change. Replaces an earlier callback.
  virtual void on_focus_changed(std::function<void(bool focused)> cb) = 0;
  // Called on the main thread when the user asks to close the window. Return true to keep the
  // window (the handler hid it, say), false to let it close.
  virtual void on_close_requested(std::function<bool()> cb) = 0;

  // Called on the main thread whenever the inner size (physical pixels) or the scale factor
  // changed, once per change. Replaces an earlier callback.
  virtual void on_resized(std::function<void(Size physical, double scale)> cb) = 0;
  // Called on the main thread when a move begun by start_move_drag has ended (the button went
  // up, which the page itself may never see), with the window's outer position then. Replaces
  // an earlier callback.
  virtual void on_move_drag_ended(std::function<void(Position outer)> cb) = 0;

  // Delivers an event to this window's page listeners.
  virtual void emit(const std::string& event, const base::Json& payload) = 0;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace shell
