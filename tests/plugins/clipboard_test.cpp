// The clipboard plugin over a simulated clipboard: text and PNG round trips through the bridge's
// base64, what is refused, and the PNG codec itself.
#include "plugin_fixture.h"

#include <base/base64.h>
#include <plugins/clipboard.h>

namespace {

using base::Json;

// The pattern makes neighbouring pixels differ, so a swapped row, column or channel shows up. Red
// and green wrap at 256: x = 37 gives 259, stored as 3. Column 0 has alpha 0 but keeps its green
// and blue values, so a codec that multiplies colour by alpha, or clears transparent pixels, would
// fail the comparison.
plugins::RgbaImage checker(std::uint32_t w, std::uint32_t h) {
  plugins::RgbaImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // The offset is worked out in size_t, so the product of 32-bit width and height cannot wrap
      // before the index is formed.
      auto* p = &img.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 13);
      p[2] = (x + y) % 2 ? 255 : 0;
      p[3] = static_cast<std::uint8_t>(x == 0 ? 0 : 128 + y);  // alpha survives the trip
    }
  return img;
}

// gtest's ASSERT macros need a function returning void, so a failed encoding is noted with EXPECT
// and the caller goes on with an empty string.
std::string png_base64(const plugins::RgbaImage& img) {
  auto png = plugins::encode_png(img);
  EXPECT_TRUE(png) << (png ? "" : png.message());
  return png ? base::base64_encode(*png) : std::string();
}

TEST(PngCodec, RoundTripsPixelsAndRefusesWhatIsNotAPng) {
  const auto img = checker(37, 11);
  auto png = plugins::encode_png(img);
  ASSERT_TRUE(png) << png.message();
  auto back = plugins::decode_png(*png);
  ASSERT_TRUE(back) << back.message();
  EXPECT_EQ(*back, img);

  // These six bytes are a GIF signature, so the refusal comes from the signature check and has its
  // own text.
  EXPECT_EQ(plugins::decode_png({'G', 'I', 'F', '8', '9', 'a'}).message(), "not a PNG image");
  auto cut = *png;
  // Half of the file still starts with a valid signature, so this refusal must come from the
  // missing data further on.
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(plugins::decode_png(cut));
  // A 2x2 image needs 2 * 2 * 4 = 16 bytes of pixels; with 3 the encoder must refuse rather than
  // read past the end of the vector.
  EXPECT_FALSE(plugins::encode_png(plugins::RgbaImage{2, 2, std::vector<std::uint8_t>(3)}));
}

// The CRC that PNG chunks carry, taken one bit at a time. `0u - (c & 1u)` is all ones when the low
// bit is set and 0 otherwise, so the polynomial is applied without a branch. Start value and final
// XOR are both all ones.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

TEST(PngCodec, RefusesAnImageTooLargeBeforeInflatingIt) {
  // A 1x1 PNG whose header is rewritten to claim 16384 x 16384 pixels (with its checksum fixed):
  // the claimed size alone decides, before a byte is inflated.
  auto png = plugins::encode_png(checker(1, 1));
  ASSERT_TRUE(png);
  auto& b = *png;
  // IHDR: the signature (8), its length (4), "IHDR" (4), width (4), height (4), 5 more bytes, CRC.
  for (int i : {16, 20}) b[i] = 0x00, b[i + 1] = 0x00, b[i + 2] = 0x40, b[i + 3] = 0x00;
  // A chunk's CRC covers its type and data but not its length, so it starts at byte 12 and takes 4
  // + 13 = 17 bytes. The sum sits right behind them, at 12 + 17 = 29. With a stale sum the decoder
  // could refuse the file for that reason and the size limit would go untested.
  const std::uint32_t crc = crc32(&b[12], 17);
  for (int k = 0; k < 4; ++k) b[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  auto r = plugins::decode_png(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "the image is too large (16384x16384)");
}

struct ClipboardPluginTest : testing::Test {
  // The test keeps its own pointer to the clipboard it hands to the plugin, so it can make later
  // writes fail.
  std::shared_ptr<plugins::SimulatedClipboard> board = std::make_shared<plugins::SimulatedClipboard>();
  plugins_test::PluginHarness h;
  void SetUp() override {
    h.start(plugins::make_clipboard_plugin(board), {"write_text", "read_text", "write_image", "read_image"});
  }
};

TEST_F(ClipboardPluginTest, TextAndImagesRoundTripAndReplaceEachOther) {
  // An empty clipboard is a successful reply of null, not an error.
  EXPECT_EQ(h.call("read_text").value(), Json(nullptr));
  EXPECT_EQ(h.call("write_text", {{"text", "Copy: ünïcode\nline two"}}).error(), "");
  EXPECT_EQ(h.call_as("dashboard", "read_text").value(), Json("Copy: ünïcode\nline two"));
  // The same holds for a clipboard that has text but no image.
  EXPECT_EQ(h.call("read_image").value(), Json(nullptr));

  const auto img = checker(64, 48);
  EXPECT_EQ(h.call("write_image", {{"pngBase64", png_base64(img)}}).error(), "");
  EXPECT_EQ(h.call("read_text").value(), Json(nullptr));  // the image took the text's place
  auto read = h.call("read_image");
  // The reply may also be null, so its type is checked before the string is taken out.
  ASSERT_TRUE(read.value().is_string()) << read.error();
  auto bytes = base::base64_decode(read.value().get<std::string>());
  ASSERT_TRUE(bytes);
  auto back = plugins::decode_png(*bytes);
  ASSERT_TRUE(back) << back.message();
  EXPECT_EQ(*back, img);

  // A data URL, as a canvas gives it, is accepted too.
  EXPECT_EQ(h.call("write_image", {{"pngBase64", "data:image/png;base64," + png_base64(checker(2, 2))}}).error(), "");
}

TEST_F(ClipboardPluginTest, RefusesWhatIsNotAPngAndReportsAFailedWrite) {
  const std::string gif = base::base64_encode(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0});
  EXPECT_EQ(h.call("write_image", {{"pngBase64", gif}}).error(), "Failed to write to the clipboard: not a PNG image");
  EXPECT_EQ(h.call("write_image", {{"pngBase64", "@@not base64@@"}}).error(),
            "Failed to write to the clipboard: the image is not base64 text");
  // Neither refused write left anything behind.
  EXPECT_EQ(h.call("read_image").value(), Json(nullptr));

  // Set after the checks above, since those two refusals must come from decoding and not from the
  // clipboard itself.
  board->fail_writes("the display went away");
  EXPECT_EQ(h.call("write_text", {{"text", "x"}}).error(), "Failed to write to the clipboard: the display went away");
}

}  // namespace
