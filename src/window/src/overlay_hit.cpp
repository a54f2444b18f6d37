/*
 * Controls which parts of the overlay take mouse input. OverlayHit stores the page's rectangles
 * and a switch that makes the whole window count, and apply_click_through turns them into the
 * window's input region. Storing alone changes nothing on screen, so each update has to be
 * followed by an apply. The JSON reader at the end supplies the rectangles that commands receive.
 */
#include <window/overlay_hit.h>

namespace tavelin::window {
namespace {
// Larger than any window: X clips an input shape to the window, so this is "the whole window"
// whatever size the overlay has now or later.
const shell::Rect kWholeWindow{0, 0, 32767, 32767};
}  // namespace

void OverlayHit::set_regions(std::vector<HitRect> regions) {
  std::lock_guard lock(regions_mu_);
  regions_ = std::move(regions);
}
std::vector<HitRect> OverlayHit::regions() const {
  std::lock_guard lock(regions_mu_);
  return regions_;
}
void OverlayHit::set_force_all(bool on) {
  std::lock_guard lock(force_mu_);
  force_all_ = on;
}
bool OverlayHit::force_all() const {
  std::lock_guard lock(force_mu_);
  return force_all_;
}

base::Result<void> apply_click_through(shell::Window& window, const OverlayHit& hit) {
  // The switch takes precedence but leaves the stored rectangles alone, so they are ready when it
  // is turned off.
  if (hit.force_all()) return window.set_input_region({kWholeWindow});
  return window.set_input_region(input_shape(hit.regions()));
}

base::Result<void> set_overlay_hit_regions(shell::App& app, OverlayHit& hit, std::vector<HitRect> regions,
                                           bool force_all) {
  // Too long a list is refused before anything is stored, leaving the earlier regions in force.
  if (regions.size() > kMaxHitRegions)
    return base::err("Failed to set hit regions: ", std::to_string(regions.size()), " rectangles, at most ",
                     std::to_string(kMaxHitRegions));
  hit.set_regions(std::move(regions));
  hit.set_force_all(force_all);
  // Applied after storing, since the region is built from the stored state. Without a main window
  // the values wait for start_overlay_click_through.
  if (auto main = app.get_window("main")) (void)apply_click_through(*main, hit);
  return {};
}

void start_overlay_click_through(shell::App& app) {
  auto hit = app.state<OverlayHit>();
  // An existing state is reused, so regions set before this call are kept.
  if (!hit) {
    (void)app.manage<OverlayHit>(std::make_shared<OverlayHit>());
    hit = app.state<OverlayHit>();
  }
  if (auto main = app.get_window("main"); main && hit) (void)apply_click_through(*main, *hit);
}

}  // namespace tavelin::window

namespace shell {
// Takes exactly four numbers, in HitRect's field order; the length is checked before indexing.
// Negative sizes pass here and are dropped later by input_shape.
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
