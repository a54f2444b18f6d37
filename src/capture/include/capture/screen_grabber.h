#pragma once
// Reads what the screen shows: a rectangle of the desktop (physical pixels) as an RGBA image.
#include <base/result.h>
#include <capture/image.h>
#include <shell/geometry.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace tavelin::capture {

class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;
  virtual base::Result<Image> grab(const shell::Rect& physical) = 0;
};

// Paints every desktop pixel with a colour computed from its coordinates, so that a crop shows
// which part of the desktop it came from.
class FakeScreenGrabber final : public ScreenGrabber {
 public:
  base::Result<Image> grab(const shell::Rect& physical) override;
  // The colour of desktop pixel (x, y): {x & 255, y & 255, (x >> 8) + 16 * (y >> 8), 255}.
  static std::uint32_t pixel(int x, int y);
  void fail_with(std::string text);  // empty: grabs succeed
  // Called at the start of each grab (tests use it to look at the windows at that moment).
  void on_grab(std::function<void(const shell::Rect&)> fn);
  int grabs() const { return grabs_.load(); }

 private:
  std::mutex mu_;
  std::string error_;
  std::function<void(const shell::Rect&)> on_grab_;
  std::atomic<int> grabs_{0};
};

}  // namespace tavelin::capture
