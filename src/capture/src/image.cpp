#include <capture/image.h>

#include <base/base64.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>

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

namespace {

// PNG written directly over zlib. A general encoder scores every filter on every byte of every
// row even when only one may be used, which took half the time of a monitor's picture; here
// each row gets the "up" filter (screens repeat vertically: flat areas, text lines and window
// edges become runs of zeros), the alpha byte is dropped on the way, and horizontal strips of
// the picture are deflated at the same time, each primed with the tail of the strip above
// (as parallel gzip does), then joined into the one zlib stream of the IDAT chunk.
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kFilterUp = 2;
constexpr std::size_t kWindow = 32768;                     // deflate's window at 15 bits
constexpr std::size_t kStripBytes = std::size_t{1} << 19;  // less is not worth a thread
constexpr unsigned kMaxStrips = 4;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

// A chunk is opened with a placeholder length and closed once its data is in place.
std::size_t open_chunk(std::vector<std::uint8_t>& out, const char (&type)[5]) {
  const std::size_t at = out.size();
  put32(out, 0);
  out.insert(out.end(), type, type + 4);
  return at;
}
void close_chunk(std::vector<std::uint8_t>& out, std::size_t at) {
  const auto length = static_cast<std::uint32_t>(out.size() - at - 8);
  for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + at + 4, static_cast<uInt>(length + 4))));
}

// Row `y` as a PNG scanline: the filter byte, then each sample minus the one above it, with
// `channels` 3 (alpha dropped) or 4 of each pixel. Returns the AND of the row's alpha bytes.
std::uint8_t up_filtered_row(const Image& image, std::uint32_t y, unsigned channels, std::uint8_t* out) {
  const std::size_t w = image.width;
  const std::uint8_t* cur = image.rgba.data() + std::size_t{y} * w * 4;
  const std::uint8_t* above = y == 0 ? nullptr : cur - w * 4;
  std::uint8_t alpha = 0xFF;
  *out++ = kFilterUp;
  if (channels == 4) {
    // Alpha is kept, so there is nothing to check.
    if (above == nullptr) std::memcpy(out, cur, w * 4);
    else
      for (std::size_t i = 0; i < w * 4; ++i) out[i] = std::uint8_t(cur[i] - above[i]);
    return alpha;
  }
  if (above == nullptr) {
    for (std::size_t x = 0; x < w; ++x, cur += 4, out += 3) {
      out[0] = cur[0], out[1] = cur[1], out[2] = cur[2];
      alpha &= cur[3];
    }
    return alpha;
  }
  for (std::size_t x = 0; x < w; ++x, cur += 4, above += 4, out += 3) {
    out[0] = std::uint8_t(cur[0] - above[0]);
    out[1] = std::uint8_t(cur[1] - above[1]);
    out[2] = std::uint8_t(cur[2] - above[2]);
    alpha &= cur[3];
  }
  return alpha;
}

struct Strip {
  std::vector<std::uint8_t> deflated;  // raw deflate data, byte-aligned at its end
  uLong adler = 1;                     // of the strip's scanlines
  std::uint8_t alpha = 0xFF;
  int error = Z_OK;
};

// Deflates rows [y0, y1); the last strip finishes the stream, the others end on a byte
// boundary so that the next strip's data can follow it.
Strip deflate_strip(const Image& image, unsigned channels, std::uint32_t y0, std::uint32_t y1, bool last) {
  Strip s;
  const std::size_t line = std::size_t{image.width} * channels + 1;
  z_stream z{};
  if ((s.error = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY)) != Z_OK) return s;
  std::vector<std::uint8_t> row(line);
  if (y0 > 0) {
    // The scanlines just above the strip, as the deflater of one long stream would remember them.
    const std::uint32_t rows = std::uint32_t(std::min<std::size_t>(kWindow / line + 1, y0));
    std::vector<std::uint8_t> dict(rows * line);
    for (std::uint32_t i = 0; i < rows; ++i) up_filtered_row(image, y0 - rows + i, channels, dict.data() + i * line);
    const std::size_t n = std::min(dict.size(), kWindow);
    deflateSetDictionary(&z, dict.data() + dict.size() - n, static_cast<uInt>(n));
  }
  // Screens compress to a few percent of their size: start small and grow as needed.
  s.deflated.resize(
      std::min<std::size_t>(deflateBound(&z, static_cast<uLong>(line * (y1 - y0))), std::size_t{1} << 16));
  z.next_out = s.deflated.data();
  z.avail_out = static_cast<uInt>(s.deflated.size());
  for (std::uint32_t y = y0; y < y1 && s.error == Z_OK; ++y) {
    s.alpha &= up_filtered_row(image, y, channels, row.data());
    s.adler = adler32(s.adler, row.data(), static_cast<uInt>(line));
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(line);
    const int flush = y + 1 < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (z.avail_out == 0) {
        const std::size_t used = s.deflated.size();
        s.deflated.resize(used * 2);
        z.next_out = s.deflated.data() + used;
        z.avail_out = static_cast<uInt>(used);
      }
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        s.error = rc;
        break;
      }
      if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
    }
  }
  s.deflated.resize(s.deflated.size() - z.avail_out);
  deflateEnd(&z);
  return s;
}

// The PNG of `image` with 3 or 4 channels; with 3, `needs_alpha` tells that a pixel was not
// opaque (the result is then empty).
base::Result<std::vector<std::uint8_t>> encode(const Image& image, unsigned channels, bool& needs_alpha) {
  const std::size_t line = std::size_t{image.width} * channels + 1;
  const std::size_t bytes = line * image.height;
  const unsigned strips = unsigned(std::clamp<std::size_t>(bytes / kStripBytes, 1, std::min(kMaxStrips, image.height)));

  std::vector<std::future<Strip>> others;
  std::vector<Strip> done(strips);
  auto bounds = [&](unsigned i) { return std::uint32_t(std::uint64_t{image.height} * i / strips); };
  for (unsigned i = 0; i + 1 < strips; ++i) {
    const auto job = [&image, channels, y0 = bounds(i), y1 = bounds(i + 1)] {
      return deflate_strip(image, channels, y0, y1, false);
    };
    try {
      others.push_back(std::async(std::launch::async, job));
    } catch (const std::system_error&) {
      others.push_back(std::async(std::launch::deferred, job));  // no thread to be had: this one does it
    }
  }
  done[strips - 1] = deflate_strip(image, channels, bounds(strips - 1), image.height, true);
  for (unsigned i = 0; i + 1 < strips; ++i) done[i] = others[i].get();

  std::uint8_t alpha = 0xFF;
  std::size_t total = 0;
  for (const auto& s : done) {
    if (s.error == Z_MEM_ERROR) return base::err("out of memory");
    if (s.error != Z_OK) return base::err("compression failed (zlib error ", std::to_string(s.error), ")");
    alpha &= s.alpha;
    total += s.deflated.size();
  }
  needs_alpha = channels == 3 && alpha != 0xFF;
  if (needs_alpha) return std::vector<std::uint8_t>();

  std::vector<std::uint8_t> out;
  out.reserve(total + 64);
  out.insert(out.end(), kSignature, kSignature + 8);
  auto at = open_chunk(out, "IHDR");
  put32(out, image.width);
  put32(out, image.height);
  const std::uint8_t colour = channels == 3 ? 2 : 6;  // truecolour, truecolour with alpha
  const std::uint8_t rest[5] = {8, colour, 0, 0, 0};  // 8 bits, deflate, adaptive filtering, no interlace
  out.insert(out.end(), rest, rest + 5);
  close_chunk(out, at);
  at = open_chunk(out, "IDAT");
  out.push_back(0x78);  // zlib header: deflate with a 32 KiB window, fastest compression
  out.push_back(0x01);
  uLong adler = done[0].adler;
  for (unsigned i = 0; i < strips; ++i) {
    out.insert(out.end(), done[i].deflated.begin(), done[i].deflated.end());
    if (i > 0) adler = adler32_combine(adler, done[i].adler, static_cast<z_off_t>(line * (bounds(i + 1) - bounds(i))));
  }
  put32(out, static_cast<std::uint32_t>(adler));
  close_chunk(out, at);
  close_chunk(out, open_chunk(out, "IEND"));
  return out;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> encode_png(const Image& image) {
  if (image.width == 0 || image.height == 0) return base::err("the image is empty");
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (image.rgba.size() != pixels * 4)
    return base::err("the image has ", std::to_string(image.rgba.size()), " bytes, not ", std::to_string(pixels * 4));
  // Screen pictures are opaque: try without alpha, and keep it only when a pixel needs it.
  bool needs_alpha = false;
  auto rgb = encode(image, 3, needs_alpha);
  if (!needs_alpha) return rgb;
  return encode(image, 4, needs_alpha);
}

base::Result<std::string> encode_png_base64(const Image& image) {
  BASE_TRY(auto png, encode_png(image));
  return base::base64_encode(png);
}

}  // namespace tavelin::capture
