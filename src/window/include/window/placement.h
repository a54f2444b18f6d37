#pragma once
// Placement and sizing of the overlay: the active monitor, top-centre placement, keeping a window
// inside its work area, and the resize and step commands' bodies.
#include <base/result.h>
#include <shell/app.h>
#include <shell/window.h>
#include <window/display.h>
#include <window/geometry.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tavelin::window {

// The monitor under the cursor; else the window's own monitor; else the primary one.
std::optional<Monitor> active_monitor(Display& display, shell::Window& window);
// The monitor the window lies on (largest overlap, else nearest centre); none when its position
// or size cannot be read.
std::optional<Monitor> current_monitor(Display& display, shell::Window& window);
std::optional<Monitor> primary(Display& display);

base::Result<void> position_window_top_center(Display& display, shell::Window& window);
// Pulls the window into the active monitor's work area; every failure is silent.
void nudge_onscreen(Display& display, shell::Window& window);
// Pulls the window into the work area of the monitor it lies on (nearest when it is off every
// monitor); used when a keyboard move ends, so the overlay can be moved to another monitor but
// never lost off screen.
void keep_on_own_monitor(Display& display, shell::Window& window);

// The last size asked of each window, by label.
class SizeCache {
 public:
  struct Entry {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const Entry&) const = default;
  };
  std::optional<Entry> get(const std::string& label) const;
  void put(const std::string& label, Entry e);
  void erase(const std::string& label);

 private:
  mutable std::mutex mu_;
  std::map<std::string, Entry> entries_;
};

// The resize commands' bodies. A resized window keeps its horizontal centre (the overlay's bar,
// centred in the window, stays where the user put it) and is pulled into the active monitor's
// work area.
base::Result<void> set_window_size(Display& display, SizeCache& cache, shell::Window& window, std::uint32_t width,
                                   std::uint32_t height);
base::Result<void> set_window_height(Display& display, SizeCache& cache, shell::Window& window, std::uint32_t height,
                                     std::optional<bool> reset_width);
base::Result<void> center_overlay(shell::App& app, Display& display);
base::Result<void> move_window(shell::App& app, const std::string& direction, std::int32_t step);

}  // namespace tavelin::window
