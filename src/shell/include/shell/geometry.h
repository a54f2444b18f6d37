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
}  // namespace shell
