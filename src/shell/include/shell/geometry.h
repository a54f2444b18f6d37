#pragma once
#include <cstdint>

namespace shell {
// Physical pixels unless a name says logical.
struct Position {
  int x = 0;
  int y = 0;
  bool operator==(const Position&) const = default;
};
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};
// The edge or corner a window-manager resize starts from.
enum class ResizeEdge { north, south, east, west, north_east, north_west, south_east, south_west };

// The longest window side the shell hands to the toolkit, in physical pixels: more than an 8K
// monitor. Sizes come from pages; GTK asserts on sizes its int arithmetic overflows, and a web
// view's surface grows with the window (a 16384-pixel square is a gigabyte of pixels).
inline constexpr double kMaxWindowSide = 8192;

// A logical window side as the shell applies it: at most kMaxWindowSide physical pixels at
// `scale`. (Sides below 1 or not finite are refused before this.)
// (No std::min here: some X11 headers that include this one define min and max as macros.)
inline double clamp_window_side(double logical, double scale) {
  const double most = kMaxWindowSide / (scale > 1.0 ? scale : 1.0);
  return logical < most ? logical : most;
}
}  // namespace shell
