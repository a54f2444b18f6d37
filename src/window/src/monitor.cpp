/*
 * Picks a monitor from a list by point, by primary flag or by window rectangle. The answers are
 * indexes, so they hold only for the list that was passed in, and an empty list gives none. When
 * several monitors qualify equally, the first in the list wins.
 */
#include <window/monitor.h>

#include <algorithm>
#include <limits>

namespace tavelin::window {
namespace {
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
// Only the upper end is capped, because the callers here add lengths that are not negative.
std::int64_t sat_add(std::int64_t a, std::int64_t b) { return std::min(a + b, kMax32); }
}  // namespace

std::optional<std::size_t> monitor_at(const std::vector<Monitor>& monitors, PointF p) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& b = monitors[i].bounds;
    // The right and bottom edges are excluded, so neighbours do not share a point: with two
    // monitors 1920 wide side by side, x = 1920 belongs to the second. Widening to double avoids
    // integer overflow in the sum.
    if (p.x >= b.x && p.x < double(b.x) + b.width && p.y >= b.y && p.y < double(b.y) + b.height) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> primary_monitor(const std::vector<Monitor>& monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].primary) return i;
  // Without a flagged primary, the first monitor stands in.
  if (monitors.empty()) return std::nullopt;
  return 0;
}

std::optional<std::size_t> monitor_for_rect(const std::vector<Monitor>& monitors, const WindowRect& r) {
  if (monitors.empty()) return std::nullopt;
  const std::int64_t w = std::min<std::int64_t>(r.width, kMax32);
  const std::int64_t h = std::min<std::int64_t>(r.height, kMax32);
  const std::int64_t left = r.x, top = r.y;
  const std::int64_t right = sat_add(r.x, w), bottom = sat_add(r.y, h);
  const std::int64_t cx = sat_add(r.x, w / 2), cy = sat_add(r.y, h / 2);

  std::optional<std::size_t> best;
  std::int64_t best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& b = monitors[i].bounds;
    std::int64_t mr = sat_add(b.x, std::max(b.width, 0)), mb = sat_add(b.y, std::max(b.height, 0));
    std::int64_t ow = std::max<std::int64_t>(0, std::min(mr, right) - std::max<std::int64_t>(b.x, left));
    std::int64_t oh = std::max<std::int64_t>(0, std::min(mb, bottom) - std::max<std::int64_t>(b.y, top));
    std::int64_t area = ow * oh;
    // Merely touching gives area 0 and does not count. A window 800 wide at x 1500 overlaps the
    // first of two 1920-wide monitors by 420 and the second by 380, so the first is chosen.
    if (area > best_area) {
      best_area = area;
      best = i;
    }
  }
  if (best) return best;

  // A window outside all monitors goes to the one whose centre is nearest; squared distances are
  // enough for comparing.
  std::size_t nearest = 0;
  std::int64_t best_d = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& b = monitors[i].bounds;
    std::int64_t mx = std::int64_t{b.x} + b.width / 2, my = std::int64_t{b.y} + b.height / 2;
    std::int64_t dx = mx - cx, dy = my - cy;
    std::int64_t d = dx * dx + dy * dy;
    if (d < best_d) {
      best_d = d;
      nearest = i;
    }
  }
  return nearest;
}

}  // namespace tavelin::window
