#include <window/geometry.h>
#include <window/monitor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavelin::window {
namespace {

TEST(OverlaySize, MinimumsCollapseAndCaps) {
  struct Case {
    std::uint32_t w, h;
    std::optional<LogicalSize> monitor;
    LogicalSize want;
  };
  const Case cases[] = {
      {600, 88, std::nullopt, {675, 99}},    // under 100: the bar
      {600, 600, std::nullopt, {675, 675}},  // 100..674 becomes 675
      {900, 99, std::nullopt, {900, 99}},
      {900, 100, std::nullopt, {900, 675}},
      {675, 0, std::nullopt, {675, 99}},
      {3000, 3000, LogicalSize{1440, 900}, {1400, 800}},
      {3000, 3000, LogicalSize{800, 600}, {900, 675}},  // caps never below 900 × 675
      {700, 50, LogicalSize{800, 600}, {700, 99}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overlay_size(c.w, c.h, c.monitor), c.want) << c.w << "x" << c.h;
  }
}

TEST(Placement, TopCentreOfTheWorkArea) {
  EXPECT_EQ(top_center({0, 0, 1920, 1080}, {675, 99}), (shell::Position{622, 54}));
  EXPECT_EQ(top_center({1920, 30, 1921, 1050}, {675, 99}), (shell::Position{1920 + 623, 84}));
  // Wider than the work area: the left edge.
  EXPECT_EQ(top_center({100, 0, 800, 600}, {2000, 99}), (shell::Position{100, 54}));
  EXPECT_EQ(top_center({100, 0, 800, 600}, {801, 99}), (shell::Position{100, 54}));
}

TEST(Placement, OnScreenClampPerAxis) {
  const shell::Rect wa{0, 0, 1920, 1040};
  struct Case {
    shell::Position p;
    shell::Size s;
    std::optional<shell::Position> want;
  };
  const Case cases[] = {
      {{100, 100}, {675, 99}, std::nullopt},  // inside: nothing to send
      {{1800, 100}, {675, 99}, shell::Position{1245, 100}},
      {{-50, -20}, {675, 99}, shell::Position{0, 0}},
      {{100, 1000}, {675, 99}, shell::Position{100, 941}},
      {{300, 10}, {2500, 99}, shell::Position{0, 10}},  // wider than the work area: left edge
      {{-5000, 5000}, {675, 2000}, shell::Position{0, 0}},
      {{1245, 941}, {675, 99}, std::nullopt},  // exactly at the far corner
  };
  for (const auto& c : cases) {
    EXPECT_EQ(onscreen_position(wa, c.p, c.s), c.want) << c.p.x << "," << c.p.y;
  }
  EXPECT_EQ(onscreen_position({1920, 0, 1920, 1080}, {100, 100}, {675, 99}), (shell::Position{1920, 100}));
}

TEST(Placement, AResizedWindowKeepsItsHorizontalCentre) {
  struct Case {
    shell::Position p;
    std::uint32_t from, to;
    shell::Position want;
  };
  constexpr int kMin = std::numeric_limits<std::int32_t>::min();
  const Case cases[] = {
      {{2400, 130}, 675, 1100, {2188, 130}},  // the chat column opens
      {{2188, 130}, 1100, 675, {2400, 130}},  // and closes: back where it was
      {{2400, 130}, 675, 1400, {2038, 130}}, {{2038, 130}, 1400, 675, {2400, 130}},
      {{10, 5}, 675, 676, {10, 5}},  // half a pixel is cut toward zero, either way
      {{10, 5}, 676, 675, {10, 5}},          {{kMin + 1, 0}, 0, 4294967295u, {kMin, 0}},  // saturates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keep_centre(c.p, c.from, c.to), c.want) << c.p.x << ": " << c.from << " -> " << c.to;
  }
}

TEST(Placement, TheOuterSizeAfterAResizeKeepsTheFrame) {
  // Outer, inner, asked for (logical), scale.
  EXPECT_EQ(resized_outer({679, 109}, {675, 99}, {1100, 675}, 1.0), (shell::Size{1104, 685}));
  EXPECT_EQ(resized_outer({1350, 198}, {1350, 198}, {1100, 675}, 2.0), (shell::Size{2200, 1350}));
  // A frame not sized yet reads smaller than the window: no frame.
  EXPECT_EQ(resized_outer({1, 1}, {675, 99}, {900, 99}, 1.0), (shell::Size{900, 99}));
  // Cut as the window cuts it.
  EXPECT_EQ(resized_outer({675, 99}, {675, 99}, {1e9, 99}, 1.0), (shell::Size{8192, 99}));
  EXPECT_EQ(resized_outer({675, 99}, {675, 99}, {1100, 99}, 0.0), (shell::Size{1100, 99}));
}

TEST(HeightRequests, KeptWidthAndRounding) {
  EXPECT_EQ(kept_width(true, 2.0, shell::Size{4000, 200}), 675.0);
  EXPECT_EQ(kept_width(false, 2.0, shell::Size{2000, 200}), 1000.0);
  EXPECT_EQ(kept_width(false, 2.0, shell::Size{1000, 200}), 675.0);
  EXPECT_EQ(kept_width(false, 1.0, std::nullopt), 675.0);
  EXPECT_EQ(kept_width(false, 0.0, shell::Size{800, 10}), 800.0);  // an unreadable scale counts as 1

  EXPECT_EQ(round_to_u32(2.5), 3u);
  EXPECT_EQ(round_to_u32(2.49), 2u);
  EXPECT_EQ(round_to_u32(-3.0), 0u);
  EXPECT_EQ(round_to_u32(1e12), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(round_to_u32(std::nan("")), 0u);
}

TEST(Dashboard, SizeFromThePrimaryMonitor) {
  EXPECT_EQ(dashboard_size(LogicalSize{1440, 900}), (LogicalSize{1350, 800}));
  EXPECT_EQ(dashboard_size(LogicalSize{1920, 1080}), (LogicalSize{1350, 980}));
  EXPECT_EQ(dashboard_size(LogicalSize{800, 600}), (LogicalSize{900, 675}));
  EXPECT_EQ(dashboard_size(LogicalSize{3840, 2160}), (LogicalSize{1350, 1010}));
  EXPECT_EQ(dashboard_size(std::nullopt), (LogicalSize{1350, 1010}));
}

TEST(Steps, DirectionsAreExactAndSigned) {
  const shell::Position p{100, 200};
  EXPECT_EQ(stepped(p, "up", 10), (shell::Position{100, 190}));
  EXPECT_EQ(stepped(p, "down", 10), (shell::Position{100, 210}));
  EXPECT_EQ(stepped(p, "left", -12), (shell::Position{112, 200}));
  EXPECT_EQ(stepped(p, "right", 12), (shell::Position{112, 200}));
  EXPECT_EQ(stepped(p, "Up", 10), std::nullopt);
  EXPECT_EQ(stepped(p, "", 10), std::nullopt);
  // No overflow at the edge of the coordinate range.
  EXPECT_EQ(stepped({std::numeric_limits<int>::max(), 0}, "right", 12)->x, std::numeric_limits<int>::max());
}

TEST(HitTest, ClosedRectanglesAndDegenerateOnes) {
  const std::vector<HitRect> r = {{10, 10, 100, 50}};
  struct Case {
    double x, y;
    bool hit;
  };
  const Case cases[] = {
      {10, 10, true},      {110, 60, true},  // edges count as inside
      {110.01, 60, false}, {9.99, 30, false}, {50, 30, true}, {std::nan(""), 30, false},
  };
  for (const auto& c : cases) EXPECT_EQ(hit_any(r, c.x, c.y), c.hit) << c.x << "," << c.y;

  EXPECT_FALSE(hit_any({{10, 10, -5, 20}}, 8, 15));  // negative width contains nothing
  EXPECT_TRUE(hit_any({{10, 10, 0, 20}}, 10, 15));   // zero width: its vertical line
  EXPECT_FALSE(hit_any({{10, 10, 0, 20}}, 10.5, 15));
  EXPECT_FALSE(hit_any({}, 0, 0));
}

TEST(HitTest, CursorUsesThePrimaryMonitorsScale) {
  // Window at physical (400, 100) on a scale-2 monitor, primary at scale 1.
  auto p = cursor_in_window(450, 120, 1.0, {400, 100}, 2.0);
  EXPECT_DOUBLE_EQ(p.x, 450 - 200);
  EXPECT_DOUBLE_EQ(p.y, 120 - 50);
  auto q = cursor_in_window(450, 120, 2.0, {400, 100}, 2.0);
  EXPECT_DOUBLE_EQ(q.x, 25);
  EXPECT_DOUBLE_EQ(q.y, 10);
}

TEST(InputShape, CoversEachRectangleAndDropsEmptyOnes) {
  auto shape = input_shape({{10.4, 5.6, 20.2, 10.0}, {0, 0, -1, 5}, {3, 3, 0, 4}, {std::nan(""), 0, 1, 1}});
  ASSERT_EQ(shape.size(), 2u);
  EXPECT_EQ(shape[0], (shell::Rect{10, 5, 21, 11}));  // 10..30.6 and 5..15.6 fully covered
  EXPECT_EQ(shape[1], (shell::Rect{3, 3, 1, 4}));
}

TEST(Monitors, ChoiceByOverlapThenNearestCentre) {
  std::vector<Monitor> m(2);
  m[0].bounds = {0, 0, 1920, 1080};
  m[1].bounds = {1920, 0, 1920, 1080};
  struct Case {
    WindowRect r;
    std::size_t want;
  };
  const Case cases[] = {
      {{1800, 0, 200, 100}, 0},                               // 120 px on the left one, 80 on the right
      {{1880, 0, 200, 100}, 1},    {{1820, 0, 200, 100}, 0},  // equal overlap: the earlier one
      {{5000, 100, 100, 100}, 1},                             // off every monitor: nearest centre
      {{-3000, 100, 100, 100}, 0}, {{2000, 10, 0, 0}, 1},     // a zero-sized window at a point on the right one
  };
  for (const auto& c : cases) EXPECT_EQ(monitor_for_rect(m, c.r), c.want) << c.r.x;
  EXPECT_EQ(monitor_for_rect({}, {0, 0, 1, 1}), std::nullopt);

  EXPECT_EQ(monitor_at(m, {1919.5, 0}), 0u);
  EXPECT_EQ(monitor_at(m, {1920, 1079}), 1u);
  EXPECT_EQ(monitor_at(m, {3840, 0}), std::nullopt);
  EXPECT_EQ(primary_monitor(m), 0u);
  m[1].primary = true;
  EXPECT_EQ(primary_monitor(m), 1u);
}

TEST(Monitors, HugeWindowsDoNotOverflow) {
  std::vector<Monitor> m(1);
  m[0].bounds = {0, 0, 1920, 1080};
  EXPECT_EQ(monitor_for_rect(m, {std::numeric_limits<std::int32_t>::max() - 5, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}), 0u);
  EXPECT_EQ(monitor_for_rect(m, {-100, -100, 0xFFFFFFFFu, 0xFFFFFFFFu}), 0u);
}

}  // namespace
}  // namespace tavelin::window
