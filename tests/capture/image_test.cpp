/*
 * Checks the image side of capture without an app: PNG encoding by decoding the result again, and
 * the arithmetic that cuts selections and windows out of a monitor's image. Pictures come from the
 * fake grabber, whose pixel at a position can be worked out again for comparison.
 */
#include "png_decode.h"

#include <capture/screen_grabber.h>
#include <capture/screenshot.h>
#include <capture/selection.h>

#include <gtest/gtest.h>

namespace tavelin::capture {
namespace {

TEST(Png, RoundTripsOpaqueAndTranslucentImages) {
  FakeScreenGrabber g;
  auto img = g.grab({300, 200, 37, 23});
  ASSERT_TRUE(img);
  auto text = encode_png_base64(*img);
  ASSERT_TRUE(text) << text.message();
  auto back = test::decode_png_base64(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 37u);
  EXPECT_EQ(back->height, 23u);
  EXPECT_EQ(back->rgba, img->rgba);

  img->rgba[3] = 7;  // one translucent pixel keeps the alpha channel
  auto back2 = test::decode_png_base64(*encode_png_base64(*img));
  EXPECT_EQ(back2->rgba, img->rgba);

  EXPECT_EQ(encode_png(Image{}).message(), "the image is empty");
  // Two by two pixels need 16 bytes and only 3 are there, so the encoder has to refuse rather than
  // read past the end.
  EXPECT_FALSE(encode_png(Image{2, 2, {1, 2, 3}}));
}

// Pictures large enough to be deflated in strips at once, a translucent pixel that only the
// last strip sees, and strips of a single row.
TEST(Png, LargePicturesRoundTripWhateverStripSeesWhat) {
  FakeScreenGrabber g;
  auto monitor = g.grab({0, 0, 1920, 1080});
  ASSERT_TRUE(monitor);
  // A fixed seed gives the same noise in every run. The top byte is used because the low bits of
  // such a generator repeat after a few steps.
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < monitor->rgba.size() / 2; i += 4) {  // noise over the top half
    seed = seed * 1664525u + 1013904223u;
    monitor->rgba[i] = std::uint8_t(seed >> 24);
  }
  // One row is 120000 * 4 = 480000 bytes, so the whole picture is two very long rows.
  Image wide{120000, 2, {}};
  wide.rgba.resize(std::size_t{wide.width} * wide.height * 4);
  for (std::size_t i = 0; i < wide.rgba.size(); ++i) wide.rgba[i] = (i % 4 == 3) ? 255 : std::uint8_t(i * 7 / 5);
  Image translucent = *monitor;
  translucent.rgba[translucent.rgba.size() - 1] = 0x80;  // the last pixel's alpha

  const struct {
    const char* name;
    const Image* image;
    std::uint8_t colour_type;  // 2 RGB, 6 RGBA
  } cases[] = {{"monitor", &*monitor, 2}, {"wide", &wide, 2}, {"translucent", &translucent, 6}};
  for (const auto& c : cases) {
    auto png = encode_png(*c.image);
    ASSERT_TRUE(png) << c.name << ": " << png.message();
    ASSERT_GT(png->size(), 26u);
    // The colour type is byte 25: 8 of signature, 4 of chunk length, 4 of chunk type, 4 each of
    // width and height, and 1 of bit depth come before it.
    EXPECT_EQ((*png)[25], c.colour_type) << c.name;
    auto back = test::decode_png_base64(base::base64_encode(*png));
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->width, c.image->width) << c.name;
    EXPECT_EQ(back->height, c.image->height) << c.name;
    EXPECT_TRUE(back->rgba == c.image->rgba) << c.name;
  }
}

TEST(Png, CropTakesTheRightPixels) {
  FakeScreenGrabber g;
  auto img = *g.grab({0, 0, 300, 300});
  auto c = crop(img, 260, 10, 40, 5);
  EXPECT_EQ(c.width, 40u);
  EXPECT_EQ(test::pixel_at(c, 0, 0), FakeScreenGrabber::pixel(260, 10));
  // The far corner is 260 + 39 = 299 and 10 + 4 = 14, so the cut reaches the image's last column.
  EXPECT_EQ(test::pixel_at(c, 39, 4), FakeScreenGrabber::pixel(299, 14));
}

TEST(Selection, ClampToTheImage) {
  struct Case {
    SelectionCoords in;
    std::optional<SelectionCoords> want;
  };
  // A start past the edge moves to the last column, 2879, where one column is left. A selection
  // that runs over is shortened: 2880 - 2800 = 80 and 1800 - 1700 = 100.
  const Case cases[] = {
      {{10, 20, 100, 50}, SelectionCoords{10, 20, 100, 50}},
      {{5000, 10, 100, 100}, SelectionCoords{2879, 10, 1, 100}},  // starts past the image
      {{2800, 1700, 500, 500}, SelectionCoords{2800, 1700, 80, 100}},
      {{0, 0, 0, 10}, std::nullopt},
      {{0, 0, 10, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(clamp_selection(c.in, 2880, 1800), c.want) << c.in.x << "," << c.in.y;
}

TEST(WindowCrop, CutsAtTheMonitorsEdges) {
  const shell::Rect mon{1920, 0, 1920, 1080};
  struct Case {
    window::WindowRect win;
    std::optional<Crop> want;
  };
  // Results count from the monitor's corner: 2000 - 1920 = 80. A window at 1800 loses 120 columns
  // on the left, so 675 - 120 = 555 remain, and 40 rows above the top leave 99 - 40 = 59.
  const Case cases[] = {
      {{2000, 100, 675, 99}, Crop{80, 100, 675, 99}},
      {{1800, -40, 675, 99}, Crop{0, 0, 555, 59}},  // sticks out left and above: cut, not shifted
      {{3500, 1000, 675, 99}, Crop{1580, 1000, 340, 80}},
      {{2000, 100, 0, 0}, Crop{80, 100, 1, 1}},  // zero-sized: one pixel
      {{4000, 100, 10, 10}, std::nullopt},       // right of the monitor
      {{1000, 100, 10, 10}, std::nullopt},       // left of it
      {{2000, 1200, 10, 10}, std::nullopt},      // below
  };
  for (const auto& c : cases) EXPECT_EQ(window_crop(c.win, mon, 1920, 1080), c.want) << c.win.x << "," << c.win.y;
}

}  // namespace
}  // namespace tavelin::capture
