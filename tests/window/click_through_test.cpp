/*
 * Checks how the regions the page reports become the window's input shape, the part of it that
 * takes clicks. A command goes through the command table, is validated as a whole, updates the
 * shared hit state and sets the shape on a fake window that records its calls. Tests compare both
 * the stored state and the recorded shape, so a refused command must leave the earlier values in
 * place. The last test also shows that no timer or pointer movement sets the shape again.
 */
#include "support/test_app.h"

#include <window/commands.h>
#include <window/overlay_hit.h>

namespace tavelin::window {
namespace {

using test::TestApp;
using namespace std::chrono_literals;

// hit is the same object that the commands write to, so tests can read or preset the regions
// without going through a command.
struct ClickThroughTest : ::testing::Test {
  TestApp t;
  std::shared_ptr<shell::FakeWindow> main;
  std::shared_ptr<OverlayHit> hit;
  void SetUp() override {
    t.build();
    register_window_commands(*t.table, t.display);
    main = t.window("main", 500, 50);
    hit = t.app->state<OverlayHit>();
  }
  // Counts the shapes set since the last clear_calls(), so clear before the step to be measured.
  int shape_calls() const {
    auto calls = main->record().calls;
    return int(std::count(calls.begin(), calls.end(), "set_input_region"));
  }
};

TEST_F(ClickThroughTest, RegionsBecomeTheInputShapeAtOnce) {
  auto r = t.call("main", "set_overlay_hit_regions",
                  {{"regions", {{10, 20, 100.5, 30}, {200, 0, 40, 40}}}, {"forceAll", false}});
  EXPECT_EQ(r.error(), "");
  // The shape is in whole pixels, so the width of 100.5 becomes 101.
  EXPECT_EQ(main->record().input_region, (std::vector<shell::Rect>{{10, 20, 101, 30}, {200, 0, 40, 40}}));

  t.call("main", "set_overlay_hit_regions", {{"regions", base::Json::array()}, {"forceAll", true}});
  ASSERT_TRUE(main->record().input_region);
  ASSERT_EQ(main->record().input_region->size(), 1u);
  EXPECT_GE((*main->record().input_region)[0].width, 30000);  // the whole window takes clicks

  // An empty list without forceAll is a real, empty shape, which is different from having no shape
  // set.
  t.call("main", "set_overlay_hit_regions", {{"regions", base::Json::array()}, {"forceAll", false}});
  EXPECT_EQ(main->record().input_region, std::vector<shell::Rect>{});  // every click passes through
}

TEST_F(ClickThroughTest, MalformedRegionsChangeNothing) {
  // Stores a valid region first, so that the checks at the end can tell unchanged from cleared.
  t.call("main", "set_overlay_hit_regions", {{"regions", {{1, 2, 3, 4}}}, {"forceAll", false}});
  // In turn: too few numbers, too many, a text among the numbers, and forceAll left out.
  const base::Json bad[] = {
      {{"regions", {{1, 2, 3}}}, {"forceAll", false}},
      {{"regions", {{1, 2, 3, 4, 5}}}, {"forceAll", false}},
      {{"regions", {{1, "2", 3, 4}}}, {"forceAll", false}},
      {{"regions", {{1, 2, 3, 4}}}},
  };
  for (const auto& args : bad) {
    auto r = t.call("main", "set_overlay_hit_regions", args);
    EXPECT_EQ(r.error().rfind("invalid args `", 0), 0u) << r.error();
  }
  EXPECT_EQ(t.call("main", "set_overlay_hit_regions", bad[0]).error(),
            "invalid args `regions` for command `set_overlay_hit_regions`: invalid length 3, expected an array of "
            "length 4");
  EXPECT_EQ(hit->regions(), (std::vector<HitRect>{{1, 2, 3, 4}}));
  EXPECT_FALSE(hit->force_all());
}

TEST_F(ClickThroughTest, TooManyRegionsAreRefusedAndChangeNothing) {
  // 100,000 rectangles kept the watcher busy on every tick and stalled the main thread with
  // every re-applied shape.
  auto rects = [](std::size_t n) {
    base::Json list = base::Json::array();
    for (std::size_t i = 0; i < n; ++i) list.push_back({double(i), 0, 1, 1});
    return list;
  };
  EXPECT_EQ(
      t.call("main", "set_overlay_hit_regions", {{"regions", rects(kMaxHitRegions)}, {"forceAll", false}}).error(), "");
  EXPECT_EQ(hit->regions().size(), kMaxHitRegions);
  // One above the limit, 257, tests the border. These calls also ask for forceAll, so the checks
  // below show that a refused call applies neither of its two arguments.
  for (std::size_t n : {kMaxHitRegions + 1, std::size_t{100'000}}) {
    auto r = t.call("main", "set_overlay_hit_regions", {{"regions", rects(n)}, {"forceAll", true}});
    EXPECT_EQ(r.error(), "Failed to set hit regions: " + std::to_string(n) + " rectangles, at most 256");
    EXPECT_EQ(hit->regions().size(), kMaxHitRegions);
    EXPECT_FALSE(hit->force_all());
  }
}

TEST_F(ClickThroughTest, StartGivesTheOverlayItsShapeAndNothingWatchesThePointer) {
  hit->set_regions({{0, 0, 100, 50}});
  t.display->set_cursor({2000, 900});
  // Forgets the calls made so far, so the count below belongs to the start alone.
  main->clear_calls();
  start_overlay_click_through(*t.app);
  EXPECT_EQ(shape_calls(), 1);
  EXPECT_EQ(main->record().input_region, (std::vector<shell::Rect>{{0, 0, 100, 50}}));

  // The X server hit-tests the shape on every pointer event: a pointer that moves onto the
  // controls, a window that moves under it, or time passing asks nothing more of the program.
  t.display->set_cursor({500 + 50, 50 + 25});
  // The pointer at 550,75 is 50,25 inside a window at 500,50 and so within the 100 by 50 region.
  // This move takes the window away from under it.
  ASSERT_TRUE(main->set_position({1950, 880}));
  main->clear_calls();
  // Success here means the wait runs out, so this step takes the full 1.2 seconds.
  EXPECT_FALSE(t.pump_until([&] { return shape_calls() > 0; }, 1200ms)) << "something re-applies the shape on a timer";

  // A report applies at once, without waiting for anything.
  EXPECT_EQ(t.call("main", "set_overlay_hit_regions", {{"regions", {{1, 2, 3, 4}}}, {"forceAll", false}}).error(), "");
  EXPECT_EQ(shape_calls(), 1);
  EXPECT_EQ(main->record().input_region, (std::vector<shell::Rect>{{1, 2, 3, 4}}));
}

}  // namespace
}  // namespace tavelin::window
