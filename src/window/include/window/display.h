#pragma once
// The desktop as the window layer needs it: the monitor list, the cursor, and the window-manager
// hints that make the overlay a floating panel. The X11 implementation lives in its own target
// (window/x11_display.h); FakeDisplay serves unit tests.
#include <base/result.h>
#include <window/monitor.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tavelin::window {

class Display {
 public:
  virtual ~Display() = default;
  // Every monitor, in the order the display server lists them.
  virtual base::Result<std::vector<Monitor>> monitors() = 0;
  // Physical pixels of the desktop.
  virtual base::Result<PointF> cursor_position() = 0;
  // Hints for a mapped native window: stays above others, shows on every workspace, out of the
  // task bar and the pager, takes no focus when mapped, no decorations.
  virtual base::Result<void> make_panel(std::uint64_t native_id) = 0;
};

// A scriptable display for tests.
class FakeDisplay final : public Display {
 public:
  base::Result<std::vector<Monitor>> monitors() override;
  base::Result<PointF> cursor_position() override;
  base::Result<void> make_panel(std::uint64_t native_id) override;

  void set_monitors(std::vector<Monitor> m);
  void set_monitors_error(std::string text);  // empty: no error
  void set_cursor(PointF p);
  void set_cursor_error(std::string text);
  std::vector<std::uint64_t> panels() const;

  // A monitor at (x, y) of w × h physical pixels whose work area is the whole monitor.
  static Monitor monitor(std::string name, int x, int y, int w, int h, double scale = 1.0, bool primary = false);

 private:
  mutable std::mutex mu_;
  std::vector<Monitor> monitors_;
  std::string monitors_error_;
  PointF cursor_;
  std::string cursor_error_;
  std::vector<std::uint64_t> panels_;
};

}  // namespace tavelin::window
