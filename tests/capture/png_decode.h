/*
 * Turns encoder output back into pixels so that tests can compare them, giving nullopt when the
 * base64, the header or the pixel data cannot be read.
 */
#pragma once
// Decodes a base64 PNG back to RGBA for checks.
#include <base/base64.h>
#include <capture/image.h>

#include <spng.h>

#include <optional>
#include <string>

namespace tavelin::test {
inline std::optional<capture::Image> decode_png_base64(const std::string& text) {
  auto bytes = base::base64_decode(text);
  if (!bytes) return std::nullopt;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes->data(), bytes->size());
  spng_ihdr ihdr{};
  std::size_t size = 0;
  std::optional<capture::Image> out;
  if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    capture::Image img;
    img.width = ihdr.width;
    img.height = ihdr.height;
    img.rgba.resize(size);
    // Asking for RGBA8 makes an RGB file come back with alpha 255, so both colour types compare
    // alike.
    if (spng_decode_image(ctx, img.rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0) out = std::move(img);
  }
  spng_ctx_free(ctx);
  return out;
}
inline std::uint32_t pixel_at(const capture::Image& img, std::uint32_t x, std::uint32_t y) {
  const auto* p = img.rgba.data() + (std::size_t(y) * img.width + x) * 4;
  // Red is the lowest byte. Alpha is widened first because 255 << 24 does not fit an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
}  // namespace tavelin::test
