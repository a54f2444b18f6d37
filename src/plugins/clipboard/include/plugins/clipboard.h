#pragma once
// "plugin:clipboard": the system clipboard for the copy buttons and for pasting images.
//
//   write_text {text}          -> null
//   read_text                  -> the clipboard's text, or null when it holds none
//   write_image {pngBase64}    -> null; a PNG as base64 (a "data:image/png;base64," prefix is
//                                 accepted); anything that is not a PNG is refused
//   read_image                 -> the clipboard's image as a PNG in base64, or null when it holds none
// Failures read "Failed to write to the clipboard: ..." and "Failed to read the clipboard: ...".
// Decoding and encoding PNGs runs on the blocking pool; only the clipboard calls themselves use
// the main thread.
#include <base/result.h>
#include <shell/plugin.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plugins {

// 8-bit red, green, blue, alpha; rows top to bottom without padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const RgbaImage&) const = default;
};

// Images larger than this (in pixels, either side) are refused rather than decoded.
inline constexpr std::uint32_t kMaxImageSide = 16384;

// PNG bytes to pixels and back.
base::Result<RgbaImage> decode_png(const std::vector<std::uint8_t>& png);
base::Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

// The desktop's clipboard. Every call is made on the main thread, and `done` runs once on the
// main thread (possibly before the call returns).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual base::Result<void> set_text(const std::string& text) = 0;
  virtual void request_text(std::function<void(std::optional<std::string>)> done) = 0;
  virtual base::Result<void> set_image(const RgbaImage& image) = 0;
  virtual void request_image(std::function<void(std::optional<RgbaImage>)> done) = 0;
};

// GTK's CLIPBOARD selection (X11: the clipboard every program pastes from).
std::shared_ptr<Clipboard> make_gtk_clipboard();

// For tests: holds one text or one image, as a real clipboard does.
class SimulatedClipboard final : public Clipboard {
 public:
  base::Result<void> set_text(const std::string& text) override;
  void request_text(std::function<void(std::optional<std::string>)> done) override;
  base::Result<void> set_image(const RgbaImage& image) override;
  void request_image(std::function<void(std::optional<RgbaImage>)> done) override;
  void fail_writes(std::string failure);

 private:
  std::mutex mu_;
  std::optional<std::string> text_;
  std::optional<RgbaImage> image_;
  std::string failure_;
};

std::unique_ptr<shell::Plugin> make_clipboard_plugin(std::shared_ptr<Clipboard> clipboard);

}  // namespace plugins
