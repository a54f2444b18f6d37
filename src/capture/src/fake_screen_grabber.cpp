/*
 * Produces predictable images without a display: each grab takes a snapshot of the configured hook
 * and error, runs the hook, then fails or paints the rectangle.
 */
#include <capture/screen_grabber.h>

namespace tavelin::capture {

// Pixel (300, 520) gives red 44, green 8, blue 1 + 16 * 2 = 33. Negative coordinates wrap as
// unsigned values.
std::uint32_t FakeScreenGrabber::pixel(int x, int y) {
  std::uint32_t r = std::uint32_t(x) & 255, g = std::uint32_t(y) & 255;
  std::uint32_t b = ((std::uint32_t(x) >> 8) + 16 * (std::uint32_t(y) >> 8)) & 255;
  return r | (g << 8) | (b << 16) | (0xFFu << 24);
}

base::Result<Image> FakeScreenGrabber::grab(const shell::Rect& r) {
  std::function<void(const shell::Rect&)> hook;
  std::string error;
  {
    // Copied so that the hook runs unlocked and may itself call fail_with or on_grab, with effect
    // from the next grab.
    std::lock_guard lock(mu_);
    hook = on_grab_;
    error = error_;
  }
  // Failed grabs count too.
  ++grabs_;
  if (hook) hook(r);
  if (!error.empty()) return base::Error{error};
  if (r.width <= 0 || r.height <= 0) return base::err("empty rectangle");
  Image img;
  img.width = std::uint32_t(r.width);
  img.height = std::uint32_t(r.height);
  img.rgba.resize(std::size_t(img.width) * img.height * 4);
  std::uint8_t* p = img.rgba.data();
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x, p += 4) {
      std::uint32_t c = pixel(r.x + x, r.y + y);
      p[0] = c & 255;
      p[1] = (c >> 8) & 255;
      p[2] = (c >> 16) & 255;
      p[3] = 255;
    }
  return img;
}

void FakeScreenGrabber::fail_with(std::string text) {
  std::lock_guard lock(mu_);
  error_ = std::move(text);
}

void FakeScreenGrabber::on_grab(std::function<void(const shell::Rect&)> fn) {
  std::lock_guard lock(mu_);
  on_grab_ = std::move(fn);
}

}  // namespace tavelin::capture
