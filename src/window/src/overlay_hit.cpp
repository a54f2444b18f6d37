#include <window/overlay_hit.h>

#include <window/placement.h>

namespace tavelin::window {
namespace {
// Larger than any window: X clips an input shape to the window, so this is "the whole window"
// whatever size the overlay has now or later.
const shell::Rect kWholeWindow{0, 0, 32767, 32767};
}  // namespace

void OverlayHit::set_regions(std::vector<HitRect> regions) {
  {
    std::lock_guard lock(regions_mu_);
    regions_ = std::move(regions);
  }
  std::lock_guard lock(seen_mu_);
  ++changes_;
}
std::vector<HitRect> OverlayHit::regions() const {
  std::lock_guard lock(regions_mu_);
  return regions_;
}
void OverlayHit::set_force_all(bool on) {
  {
    std::lock_guard lock(force_mu_);
    force_all_ = on;
  }
  std::lock_guard lock(seen_mu_);
  ++changes_;
}
bool OverlayHit::force_all() const {
  std::lock_guard lock(force_mu_);
  return force_all_;
}
bool OverlayHit::exchange_last_ignore(bool ignore) {
  std::lock_guard lock(last_mu_);
  bool changed = ignore != last_ignore_;
  last_ignore_ = ignore;
  return changed;
}
bool OverlayHit::last_ignore() const {
  std::lock_guard lock(last_mu_);
  return last_ignore_;
}
bool OverlayHit::nothing_moved(PointF cursor) {
  std::lock_guard lock(seen_mu_);
  bool same = seen_cursor_ && seen_cursor_->x == cursor.x && seen_cursor_->y == cursor.y && seen_changes_ == changes_;
  seen_cursor_ = cursor;
  seen_changes_ = changes_;
  return same;
}

base::Result<void> apply_click_through(shell::Window& window, const OverlayHit& hit) {
  if (hit.force_all()) return window.set_input_region({kWholeWindow});
  return window.set_input_region(input_shape(hit.regions()));
}

base::Result<void> set_overlay_hit_regions(shell::App& app, OverlayHit& hit, std::vector<HitRect> regions,
                                           bool force_all) {
  if (regions.size() > kMaxHitRegions)
    return base::err("Failed to set hit regions: ", std::to_string(regions.size()), " rectangles, at most ",
                     std::to_string(kMaxHitRegions));
  hit.set_regions(std::move(regions));
  hit.set_force_all(force_all);
  if (auto main = app.get_window("main")) (void)apply_click_through(*main, hit);
  return {};
}

void click_through_tick(shell::App& app, Display& display, OverlayHit& hit, std::uint32_t tick) {
  auto main = app.get_window("main");
  if (!main) return;
  bool ignore = false;
  if (!hit.force_all()) {
    auto cursor = display.cursor_position();
    if (!cursor) return;
    // While the cursor, the rectangles and force-all stay as they were, the decision stays too
    // (a window moved under a still cursor is caught by the check of every twelfth tick). The
    // window's place and the scales cost the main thread and several X round trips, 25 times a
    // second: an idle overlay skips them.
    if (hit.nothing_moved(*cursor) && tick % kReapplyEveryTicks != 0) return;
    auto pos = main->outer_position();
    if (!pos) return;
    auto ws = main->scale_factor();
    double window_scale = ws ? *ws : 1.0;
    double primary_scale = window_scale;
    if (auto m = primary(display)) primary_scale = m->scale;
    auto p = cursor_in_window(cursor->x, cursor->y, primary_scale, *pos, window_scale);
    ignore = !hit_any(hit.regions(), p.x, p.y);
  }
  bool changed = hit.exchange_last_ignore(ignore);
  if (changed || tick % kReapplyEveryTicks == 0) (void)apply_click_through(*main, hit);
}

shell::TaskHandle spawn_overlay_click_through(shell::App& app, std::shared_ptr<Display> display) {
  auto hit = app.state<OverlayHit>();
  if (!hit) {
    hit = std::make_shared<OverlayHit>();
    (void)app.manage<OverlayHit>(hit);
    hit = app.state<OverlayHit>();
  }
  return app.runtime().spawn(
      [](shell::App* app, std::shared_ptr<Display> display, std::shared_ptr<OverlayHit> hit) -> shell::Task<void> {
        std::uint32_t tick = 0;
        for (;;) {
          co_await shell::Runtime::sleep(kClickThroughPeriod);
          ++tick;
          click_through_tick(*app, *display, *hit, tick);
        }
      }(&app, std::move(display), std::move(hit)));
}

}  // namespace tavelin::window

namespace shell {
base::Result<tavelin::window::HitRect> WireReader<tavelin::window::HitRect>::read(const Json& v) {
  if (!v.is_array()) return invalid_type(v, "an array of length 4");
  if (v.size() != 4) return base::err("invalid length ", std::to_string(v.size()), ", expected an array of length 4");
  double n[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto r = WireReader<double>::read(v[i]);
    if (!r) return r.error();
    n[i] = *r;
  }
  return tavelin::window::HitRect{n[0], n[1], n[2], n[3]};
}
}  // namespace shell
