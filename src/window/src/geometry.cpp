/*
 * The arithmetic behind window placement, sizing and hit testing, with no window or display calls.
 * Positions are worked out in 64 bits and saturated to 32, so extreme coordinates stop at the
 * limit instead of wrapping. Outer frames and work areas are physical pixels, while requested
 * sizes are logical; functions that take a scale treat zero, negative or NaN as 1.
 */
#include <window/geometry.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavelin::window {
namespace {
std::int32_t sat32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

// A window 800 wide in a work area 1920 wide starts 560 from its left edge. One 2000 wide would
// start at -40 and is moved to the left edge, so the overflow falls on the right.
shell::Position top_center(const shell::Rect& wa, shell::Size outer) {
  std::int64_t x = std::int64_t{wa.x} + (std::int64_t{wa.width} - std::int64_t{outer.width}) / 2;
  x = std::max<std::int64_t>(x, wa.x);
  return {sat32(x), sat32(std::int64_t{wa.y} + kTopMargin)};
}

// Returns nothing when the position is already fine, which lets callers skip a needless move.
std::optional<shell::Position> onscreen_position(const shell::Rect& wa, shell::Position p, shell::Size s) {
  auto axis = [](std::int64_t start, std::int64_t extent, std::int64_t pos, std::int64_t size) {
    // The last start at which the window still fits: 1920 - 800 = 1120, so a position of 1500
    // becomes 1120. A window larger than the area gets the area's start, keeping its top left
    // corner in view.
    std::int64_t far = std::max(start, start + extent - size);
    return std::max(start, std::min(pos, far));
  };
  shell::Position out{sat32(axis(wa.x, wa.width, p.x, s.width)), sat32(axis(wa.y, wa.height, p.y, s.height))};
  if (out == p) return std::nullopt;
  return out;
}

// Growing from 600 to 800 gives a shift of -100, half the growth on each side. The top edge stays,
// so height changes extend downwards.
shell::Position keep_centre(shell::Position p, std::uint32_t old_width, std::uint32_t new_width) {
  const std::int64_t shift = (std::int64_t{old_width} - std::int64_t{new_width}) / 2;
  return {sat32(std::int64_t{p.x} + shift), p.y};
}

shell::Size resized_outer(shell::Size outer, shell::Size inner, LogicalSize logical, double scale) {
  // Written as a negation so that NaN, which fails every comparison, is caught too.
  if (!(scale > 0)) scale = 1.0;
  auto side = [scale](std::uint32_t out, std::uint32_t in, double want) {
    // The frame's thickness does not scale with the content. With outer 816, inner 800 and a
    // wanted side of 500 at scale 1.5, the result is 16 + 750 = 766, provided the clamp leaves 500
    // alone. An inner size read as larger than the outer counts as no frame.
    const std::int64_t frame = std::max<std::int64_t>(0, std::int64_t{out} - std::int64_t{in});
    const double physical = std::round(shell::clamp_window_side(want, scale) * scale);
    const std::int64_t total = frame + static_cast<std::int64_t>(std::max(0.0, physical));
    return static_cast<std::uint32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::uint32_t>::max()));
  };
  return {side(outer.width, inner.width, logical.width), side(outer.height, inner.height, logical.height)};
}

LogicalSize overlay_size(std::uint32_t width, std::uint32_t height, std::optional<LogicalSize> monitor) {
  // Heights below 100 select the bar's fixed height; from 100 up the panel minimum applies.
  double h = height < 100 ? kBarHeight : std::max<double>(height, kMinPanelSize);
  double w = std::max<double>(width, kMinPanelSize);
  if (monitor) {
    // Leaves room around the overlay: a 1920 × 1080 monitor caps it at 1880 × 980 unless the cap
    // minimums are larger. The caps come last, so they win over the panel minimum.
    double cap_w = std::max(monitor->width - 40.0, kMinCapWidth);
    double cap_h = std::max(monitor->height - 100.0, kMinCapHeight);
    w = std::min(w, cap_w);
    h = std::min(h, cap_h);
  }
  return {w, h};
}

double kept_width(bool reset_width, double scale, std::optional<shell::Size> inner) {
  if (reset_width || !inner) return kMinPanelSize;
  if (!(scale > 0)) scale = 1.0;
  // The inner size is physical: 1200 pixels at scale 1.5 is a logical width of 800.
  return std::max(inner->width / scale, kMinPanelSize);
}

std::uint32_t round_to_u32(double v) {
  // Converting NaN or an out-of-range double to an integer is undefined, so those cases are
  // settled before the cast.
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // halves away from zero
  if (r <= 0) return 0;
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

LogicalSize dashboard_size(std::optional<LogicalSize> primary) {
  if (!primary) return {kDashboardMaxWidth, kDashboardMaxHeight};
  double w = std::min(std::max(primary->width - 40.0, kMinCapWidth), kDashboardMaxWidth);
  double h = std::min(std::max(primary->height - 100.0, kMinCapHeight), kDashboardMaxHeight);
  return {w, h};
}

// Directions are matched exactly, in lower case, and anything else gives no position. y grows
// downwards, and a negative step moves the opposite way.
std::optional<shell::Position> stepped(shell::Position p, std::string_view direction, std::int32_t step) {
  std::int64_t x = p.x;
  std::int64_t y = p.y;
  if (direction == "up") y -= step;
  else if (direction == "down") y += step;
  else if (direction == "left") x -= step;
  else if (direction == "right") x += step;
  else return std::nullopt;
  return shell::Position{sat32(x), sat32(y)};
}

bool contains(const HitRect& r, double px, double py) {
  // NaN fails every comparison, so it matches nothing.
  return r.x <= px && px <= r.x + r.width && r.y <= py && py <= r.y + r.height;
}

bool hit_any(const std::vector<HitRect>& regions, double px, double py) {
  return std::any_of(regions.begin(), regions.end(), [&](const HitRect& r) { return contains(r, px, py); });
}

LogicalPoint cursor_in_window(double cx, double cy, double primary_scale, shell::Position w, double window_scale) {
  if (!(primary_scale > 0)) primary_scale = 1.0;
  if (!(window_scale > 0)) window_scale = 1.0;
  // The cursor and the window origin are each divided by their own scale before subtracting: 300 /
  // 1.5 - 100 / 2 = 150.
  return {cx / primary_scale - w.x / window_scale, cy / primary_scale - w.y / window_scale};
}

std::vector<shell::Rect> input_shape(const std::vector<HitRect>& regions) {
  std::vector<shell::Rect> out;
  out.reserve(regions.size());
  for (const auto& r : regions) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) continue;
    if (r.width < 0 || r.height < 0) continue;
    // Rounds outwards so that partly covered pixels count: x 10.4 with width 5.2 becomes 10 to 16,
    // a width of 6. Empty rectangles still get one pixel.
    double left = std::floor(r.x);
    double top = std::floor(r.y);
    double w = std::max(1.0, std::ceil(r.x + r.width) - left);
    double h = std::max(1.0, std::ceil(r.y + r.height) - top);
    constexpr double lim = 1e9;
    // Keeps the casts to int in range; an oversized rectangle is dropped, not clipped.
    if (std::abs(left) > lim || std::abs(top) > lim || w > lim || h > lim) continue;
    out.push_back({static_cast<int>(left), static_cast<int>(top), static_cast<int>(w), static_cast<int>(h)});
  }
  return out;
}

}  // namespace tavelin::window
