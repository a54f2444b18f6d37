#pragma once
// Click-through of the overlay: the page reports its interactive rectangles, and clicks anywhere
// else pass to the windows beneath. On X11 the rectangles become the window's input shape, which
// the X server applies to every click at once; the watcher re-applies it on each change of the
// cursor's hit state and every twelfth tick, so a shape lost to a remap comes back.
#include <base/result.h>
#include <shell/app.h>
#include <shell/runtime.h>
#include <tavelin/command/wire.h>
#include <window/display.h>
#include <window/geometry.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavelin::window {

inline constexpr std::chrono::milliseconds kClickThroughPeriod{40};
inline constexpr std::uint32_t kReapplyEveryTicks = 12;
// The most hit rectangles a page may report. The watcher tests the cursor against each of them
// every tick and the shape is sent to the X server again every twelfth; a page's controls are a
// few dozen at most.
inline constexpr std::size_t kMaxHitRegions = 256;

class OverlayHit {
 public:
  void set_regions(std::vector<HitRect> regions);
  std::vector<HitRect> regions() const;
  void set_force_all(bool on);
  bool force_all() const;
  // Stores `ignore`; true when it differs from the value stored before.
  bool exchange_last_ignore(bool ignore);
  bool last_ignore() const;
  // True when the cursor is where the last call saw it and neither the rectangles nor force-all
  // changed since; then stores `cursor` for the next call.
  bool nothing_moved(PointF cursor);

 private:
  mutable std::mutex force_mu_, last_mu_, regions_mu_, seen_mu_;
  bool force_all_ = false;
  bool last_ignore_ = false;
  std::vector<HitRect> regions_;
  std::uint64_t changes_ = 0;  // of the rectangles and force-all; under seen_mu_
  std::uint64_t seen_changes_ = 0;
  std::optional<PointF> seen_cursor_;
};

// Gives `window` the input shape that `hit` describes: the whole window under force-all,
// otherwise exactly the hit rectangles (none: every click passes through).
base::Result<void> apply_click_through(shell::Window& window, const OverlayHit& hit);

// The body of `set_overlay_hit_regions`: stores the rectangles and the flag and applies them to
// "main" at once. More than kMaxHitRegions rectangles are refused, and nothing changes.
base::Result<void> set_overlay_hit_regions(shell::App& app, OverlayHit& hit, std::vector<HitRect> regions,
                                           bool force_all);

// One tick of the watcher, tick numbers counting from 1.
void click_through_tick(shell::App& app, Display& display, OverlayHit& hit, std::uint32_t tick);

// Starts the endless watcher on the run time.
shell::TaskHandle spawn_overlay_click_through(shell::App& app, std::shared_ptr<Display> display);

}  // namespace tavelin::window

namespace shell {
// [x, y, width, height], four numbers.
template <>
struct WireReader<tavelin::window::HitRect> {
  static base::Result<tavelin::window::HitRect> read(const Json& v);
};
}  // namespace shell
