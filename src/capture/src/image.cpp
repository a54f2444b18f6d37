#include <capture/image.h>

#include <base/base64.h>

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tavelin::capture {

Image crop(const Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  Image out;
  out.width = w;
  out.height = h;
  out.rgba.resize(std::size_t{w} * h * 4);
  for (std::uint32_t row = 0; row < h; ++row) {
    const std::uint8_t* src = image.rgba.data() + ((std::size_t{y} + row) * image.width + x) * 4;
    std::memcpy(out.rgba.data() + std::size_t{row} * w * 4, src, std::size_t{w} * 4);
  }
  return out;
}

base::Result<std::vector<std::uint8_t>> encode_png(const Image& image) {
  if (image.width == 0 || image.height == 0) return base::err("the image is empty");
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (image.rgba.size() != pixels * 4) return base::err("the image has ", std::to_string(image.rgba.size()),
                                                        " bytes, not ", std::to_string(pixels * 4));
  std::uint32_t alpha = 0xFF;
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) alpha &= image.rgba[i];
  const bool opaque = alpha == 0xFF;

  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return base::err("out of memory");
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int e = spng_set_ihdr(ctx.get(), &ihdr)) return base::err(spng_strerror(e));
  if (!opaque) {
    if (int e = spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
      return base::err(spng_strerror(e));
  } else {
    // Row by row, dropping the alpha byte on the way: no second full-size buffer.
    if (int e = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE))
      return base::err(spng_strerror(e));
    std::vector<std::uint8_t> row(std::size_t{image.width} * 3);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      const std::uint8_t* s = image.rgba.data() + std::size_t{y} * image.width * 4;
      std::uint8_t* d = row.data();
      for (std::uint32_t x = 0; x < image.width; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
      int e = spng_encode_row(ctx.get(), row.data(), row.size());
      if (e != 0 && !(e == SPNG_EOI && y + 1 == image.height)) return base::err(spng_strerror(e));
    }
  }
  std::size_t out_len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &out_len, &err);
  if (!buf) return base::err(spng_strerror(err));
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + out_len);
  std::free(buf);
  return out;
}

base::Result<std::string> encode_png_base64(const Image& image) {
  BASE_TRY(auto png, encode_png(image));
  return base::base64_encode(png);
}

}  // namespace tavelin::capture
