#pragma once
// The overlay's geometry rules as pure functions: placement, the on-screen clamp, the sizes the
// resize commands apply, the dashboard's size, keyboard steps and the click-through hit test.
#include <shell/geometry.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavelin::window {

inline constexpr int kTopMargin = 54;           // physical pixels below the work area's top edge
inline constexpr double kMinPanelSize = 675.0;  // logical
inline constexpr double kBarHeight = 99.0;      // logical
inline constexpr double kMinCapWidth = 900.0;
inline constexpr double kMinCapHeight = 675.0;
inline constexpr double kDashboardMaxWidth = 1350.0;
inline constexpr double kDashboardMaxHeight = 1010.0;

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// Top centre of the work area, 54 px down; a window wider than the work area starts at its left edge.
shell::Position top_center(const shell::Rect& work_area, shell::Size outer);

// Moves a window just far enough to lie inside the work area (per axis); one larger than the work
// area goes to its left or top edge. None when the position is already right.
std::optional<shell::Position> onscreen_position(const shell::Rect& work_area, shell::Position p, shell::Size s);

// Where a window of outer width `old_width` at `p` goes when its outer width becomes `new_width`:
// its horizontal centre stays, so the bar centred in the overlay keeps its place as the window
// grows and shrinks. The top edge stays. The half of an odd difference is cut toward zero, so
// growing and shrinking back by the same amount returns to the same position.
shell::Position keep_centre(shell::Position p, std::uint32_t old_width, std::uint32_t new_width);

// The outer size (physical) a window of outer size `outer` and inner size `inner` (physical)
// takes when its inner size becomes `logical` at `scale`: the frame around the inner size stays.
shell::Size resized_outer(shell::Size outer, shell::Size inner, LogicalSize logical, double scale);

// The size `set_window_size` applies: heights under 100 collapse to the 99-px bar, other heights
// and every width are at least 675, then both are capped by the window's monitor (logical size)
// when it is known.
LogicalSize overlay_size(std::uint32_t width, std::uint32_t height, std::optional<LogicalSize> monitor_logical);

// The width `set_window_height` keeps: 675 on a reset, else the current inner width in logical
// pixels but at least 675 (675 when the inner size is unknown).
double kept_width(bool reset_width, double scale, std::optional<shell::Size> inner_physical);

// Rounds half away from zero and clamps to the u32 range.
std::uint32_t round_to_u32(double v);

// Dashboard inner size from the primary monitor's logical size (1350 × 1010 without one).
LogicalSize dashboard_size(std::optional<LogicalSize> primary_logical);

// One step of `direction` ("up", "down", "left", "right", exact): none for any other text.
std::optional<shell::Position> stepped(shell::Position p, std::string_view direction, std::int32_t step);

// A hit rectangle of the overlay page, logical pixels from the window's top-left corner.
struct HitRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const HitRect&) const = default;
};

// Closed-range containment: edges count as inside; NaN and negative sizes contain nothing.
bool contains(const HitRect& r, double px, double py);
bool hit_any(const std::vector<HitRect>& regions, double px, double py);

// The cursor in the window's logical frame: the cursor is divided by the primary monitor's scale,
// the window position by the window's.
struct LogicalPoint {
  double x = 0;
  double y = 0;
};
LogicalPoint cursor_in_window(double cursor_x, double cursor_y, double primary_scale, shell::Position window,
                              double window_scale);

// Integer rectangles covering the hit rectangles, for the window's input shape. Rectangles that
// contain nothing are dropped; a zero-width one becomes one pixel wide.
std::vector<shell::Rect> input_shape(const std::vector<HitRect>& regions);

}  // namespace tavelin::window
