#pragma once
// RGBA images of the screen, cropping and PNG encoding.
#include <base/result.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavelin::capture {

// Red, green, blue, alpha, one byte each; rows top to bottom, no padding.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The sub-image (x, y, w, h), which must lie inside the image.
Image crop(const Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);

// PNG at compression level 1 with the "up" filter on every row, deflated in a few strips at
// once: several times faster than a general encoder's defaults on screen contents for about a
// third more bytes. Fully opaque images are written without alpha.
base::Result<std::vector<std::uint8_t>> encode_png(const Image& image);

// The PNG as standard padded base64, without a data-URL prefix.
base::Result<std::string> encode_png_base64(const Image& image);

}  // namespace tavelin::capture
