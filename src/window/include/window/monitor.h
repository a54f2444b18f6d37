#pragma once
// Monitors as the X11 display layer reports them. One list serves window placement and screen
// capture alike, so a crop can never come from a different screen than the one a window sits on.
#include <shell/geometry.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavelin::window {

struct PointF {
  double x = 0;
  double y = 0;
};

struct Monitor {
  std::string name;
  shell::Rect bounds;     // physical pixels of the desktop
  shell::Rect work_area;  // physical; the part of `bounds` not taken by panels and docks
  double scale = 1.0;     // physical pixels per logical pixel
  bool primary = false;
};

// The monitor whose bounds contain the point (left/top edges inclusive, right/bottom exclusive).
std::optional<std::size_t> monitor_at(const std::vector<Monitor>& monitors, PointF p);

// The monitor flagged primary; the first one when none is flagged; none for an empty list.
std::optional<std::size_t> primary_monitor(const std::vector<Monitor>& monitors);

// A rectangle given as position and size, as windows report themselves (physical pixels).
struct WindowRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The monitor a rectangle is on: the first with the largest overlap; when nothing overlaps, the
// one whose centre lies nearest to the rectangle's centre (the first on equal distances).
std::optional<std::size_t> monitor_for_rect(const std::vector<Monitor>& monitors, const WindowRect& rect);

}  // namespace tavelin::window
