#pragma once
// Click-through of the overlay: the page reports its interactive rectangles, and clicks anywhere
// else pass to the windows beneath. On X11 the rectangles become the window's input shape, which
// the X server applies to every pointer event by itself, wherever the pointer goes; so nothing
// here watches the pointer or runs on a timer. The shape is given to the window when the program
// starts (before the page's first report: none, every click passes through) and again at each
// report. The window keeps it across hiding, showing and resizing (the shell's window says it
// again each time it is mapped, for window managers that frame a shown window anew).
#include <base/result.h>
#include <shell/app.h>
#include <tavelin/command/wire.h>
#include <window/geometry.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tavelin::window {

// The most hit rectangles a page may report. Each report becomes one input shape on the X server,
// made on the main thread; a page's controls are a few dozen at most.
inline constexpr std::size_t kMaxHitRegions = 256;

class OverlayHit {
 public:
  void set_regions(std::vector<HitRect> regions);
  std::vector<HitRect> regions() const;
  void set_force_all(bool on);
  bool force_all() const;

 private:
  mutable std::mutex force_mu_, regions_mu_;
  bool force_all_ = false;
  std::vector<HitRect> regions_;
};

// Gives `window` the input shape that `hit` describes: the whole window under force-all,
// otherwise exactly the hit rectangles (none: every click passes through).
base::Result<void> apply_click_through(shell::Window& window, const OverlayHit& hit);

// The body of `set_overlay_hit_regions`: stores the rectangles and the flag and applies them to
// "main" at once. More than kMaxHitRegions rectangles are refused, and nothing changes.
base::Result<void> set_overlay_hit_regions(shell::App& app, OverlayHit& hit, std::vector<HitRect> regions,
                                           bool force_all);

// Gives "main" the shape the app's OverlayHit holds (registering an empty one when there is
// none), once, at start-up; reports then apply their own. On the main thread.
void start_overlay_click_through(shell::App& app);

}  // namespace tavelin::window

namespace shell {
// [x, y, width, height], four numbers.
template <>
struct WireReader<tavelin::window::HitRect> {
  static base::Result<tavelin::window::HitRect> read(const Json& v);
};
}  // namespace shell
