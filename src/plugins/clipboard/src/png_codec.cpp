/*
 * Converts between PNG bytes and tight 8-bit RGBA pixels with libspng. Decoding checks the
 * signature, then the header's dimensions, and only then allocates memory for the pixels. Encoding
 * first checks that the buffer matches the stated size, then has the library build the PNG in
 * memory and copies it into a vector.
 */
#include <plugins/clipboard.h>

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace plugins {

namespace {
// A pasted image bigger than a large screen's worth of pixels is refused before it is inflated.
constexpr std::size_t kMaxPixels = 40'000'000;

// Lets a unique_ptr release the context on each early return.
struct CtxFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

base::Error spng_error(const char* what, int code) { return base::err(what, ": ", spng_strerror(code)); }
}  // namespace

base::Result<RgbaImage> decode_png(const std::vector<std::uint8_t>& png) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length is tested first, so a short input is never read past its end.
  if (png.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()))
    return base::err("not a PNG image");
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return base::err("out of memory");
  // Set before the header is read, so that a side over the limit already fails there.
  spng_set_image_limits(ctx.get(), kMaxImageSide, kMaxImageSide);
  // 16 MiB for a single chunk and 64 MiB for the chunks the library keeps.
  spng_set_chunk_limits(ctx.get(), 16u << 20, 64u << 20);
  // The context keeps only a pointer to these bytes, so they must stay alive and unchanged until
  // decoding ends.
  if (int rc = spng_set_png_buffer(ctx.get(), png.data(), png.size())) return spng_error("unreadable PNG", rc);
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return spng_error("unreadable PNG", rc);
  // Both limits matter: 16384x16384 passes the side limit but has 268,435,456 pixels and is
  // refused, while 8000x5000 is exactly 40,000,000 and passes.
  if (static_cast<std::size_t>(ihdr.width) * ihdr.height > kMaxPixels)
    return base::err("the image is too large (", std::to_string(ihdr.width), "x", std::to_string(ihdr.height), ")");
  std::size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return spng_error("unreadable PNG", rc);
  RgbaImage out;
  out.width = ihdr.width;
  out.height = ihdr.height;
  out.pixels.resize(size);
  // The TRNS flag applies transparency stored in a separate chunk; without it such images would
  // come out opaque.
  if (int rc = spng_decode_image(ctx.get(), out.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return spng_error("unreadable PNG", rc);
  return out;
}

base::Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return base::err("the image is empty");
  // A 1920x1080 image must bring exactly 8,294,400 bytes.
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return base::err("the pixels do not fill the image");
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return base::err("out of memory");
  // Makes the library collect its output in memory, which spng_get_png_buffer below depends on.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // Screen contents compress well already at a low level, and far faster than at the default.
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 3);
  spng_ihdr ihdr{};
  ihdr.width = image.width;
  ihdr.height = image.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int rc = spng_set_ihdr(ctx.get(), &ihdr)) return spng_error("cannot encode PNG", rc);
  // SPNG_FMT_PNG takes the pixels as the header describes them, so the 8-bit RGBA settings above
  // must match the buffer. The finalize flag writes the closing chunk.
  if (int rc = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                                 SPNG_ENCODE_FINALIZE))
    return spng_error("cannot encode PNG", rc);
  std::size_t len = 0;
  int err = 0;
  // Ownership of this malloc'ed buffer passes to the caller, hence the copy and std::free.
  void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
  if (!buf) return spng_error("cannot encode PNG", err);
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
  std::free(buf);
  return out;
}

}  // namespace plugins
