/*
 * Tests where the overlay goes and how it is resized, on two 1920 × 1080 monitors side by side.
 * Most tests send a command through TestApp::call and compare the fake window's position, size and
 * recorded calls. Those that need a failing or misreporting window wrap the fake one in a
 * FailingWindow and call the placement functions directly. The cursor's monitor decides where the
 * overlay is placed and kept, so tests set the cursor before they act.
 */
#include "support/test_app.h"

#include <window/commands.h>
#include <window/placement.h>

namespace tavelin::window {
namespace {

using test::FailingWindow;
using test::TestApp;

struct PlacementTest : ::testing::Test {
  TestApp t;
  void SetUp() override {
    t.display->set_monitors({FakeDisplay::monitor("LEFT", 0, 0, 1920, 1080, 1.0, true),
                             FakeDisplay::monitor("RIGHT", 1920, 0, 1920, 1080)});
    t.build();
    register_window_commands(*t.table, t.display);
  }
  // Counts every recorded set_size, including those a test makes on the window itself. The list is
  // held in a local so that both iterators come from one container.
  static int set_size_calls(const shell::FakeWindow& w) {
    auto calls = w.record().calls;
    return int(std::count(calls.begin(), calls.end(), "set_size"));
  }
};

TEST_F(PlacementTest, ActiveMonitorFollowsCursorThenWindowThenPrimary) {
  // The window lies on RIGHT and the primary monitor is LEFT, so each fallback gives a different
  // answer from the one before it.
  auto main = t.window("main", 2000, 100);
  t.display->set_cursor({100, 100});
  EXPECT_EQ(active_monitor(*t.display, *main)->name, "LEFT");
  t.display->set_cursor({9000, 100});  // on no monitor: the window's own
  EXPECT_EQ(active_monitor(*t.display, *main)->name, "RIGHT");
  t.display->set_cursor_error("no pointer");
  // With no cursor and no window position only the primary monitor is left to choose. Had the
  // position at x = 2000 still been read, the answer would be RIGHT.
  FailingWindow blind(main);
  blind.fail = {"outer_position"};
  EXPECT_EQ(active_monitor(*t.display, blind)->name, "LEFT");  // primary
  t.display->set_monitors({});
  EXPECT_FALSE(active_monitor(*t.display, blind));
  EXPECT_TRUE(position_window_top_center(*t.display, blind));  // nothing to place on: success
}

TEST_F(PlacementTest, CenterOverlayGoesToTheCursorsMonitor) {
  auto main = t.window("main", 10, 10);
  t.display->set_cursor({2500, 500});
  auto r = t.call("main", "center_overlay");
  EXPECT_EQ(r.error(), "");
  // (1920 - 675) / 2 is 622.5, cut to 622, counted from the left edge of RIGHT.
  EXPECT_EQ(main->record().position, (shell::Position{1920 + 622, 54}));

  ASSERT_TRUE(main->close());
  EXPECT_EQ(t.call("dashboard", "center_overlay").error(), "Overlay window not found");
}

TEST_F(PlacementTest, AFrameNotYetSizedStillPlacesByTheWindowsSize) {
  // Just after mapping, before the window manager has sized it, the frame reads 1 x 1.
  auto main = t.window("main", 675, 99);
  FailingWindow fresh(main);
  fresh.outer_reads = shell::Size{1, 1};
  t.display->set_cursor({2500, 500});
  ASSERT_TRUE(position_window_top_center(*t.display, fresh));
  // x is 2542. Centring the 1 px frame instead would give 1920 + 959 = 2879.
  EXPECT_EQ(main->record().position, (shell::Position{1920 + (1920 - 675) / 2, 54}));
  // Kept on screen by its real size too: at the right edge it is pulled back by all of it.
  ASSERT_TRUE(main->set_position({3800, 54}));
  // A 1 px wide window at 3800 would count as on screen and stay; 675 px reach 4475, past the edge
  // at 3840, so x becomes 3165.
  nudge_onscreen(*t.display, fresh);
  EXPECT_EQ(main->record().position, (shell::Position{3840 - 675, 54}));
}

TEST_F(PlacementTest, SetWindowSizeAppliesMinimumsCapsAndNudge) {
  t.display->set_monitors({FakeDisplay::monitor("SMALL", 0, 0, 1440, 900, 1.0, true)});
  t.display->set_cursor({10, 10});
  auto main = t.window("main", 1000, 10);
  EXPECT_EQ(t.call("main", "set_window_size", {{"width", 3000}, {"height", 3000}}).error(), "");
  EXPECT_EQ(main->record().inner, (shell::Size{1400, 800}));
  // Keeping the centre would put the left edge at 1000 - 362 = 638, but 1400 px fit on the 1440 px
  // monitor only up to x = 40.
  EXPECT_EQ(main->record().position, (shell::Position{40, 10}));  // pulled back inside 1440 px

  EXPECT_EQ(t.call("main", "set_window_size", {{"width", 600}, {"height", 88}}).error(), "");
  EXPECT_EQ(main->record().inner, (shell::Size{675, 99}));
}

TEST_F(PlacementTest, RepeatedSizeIsSkippedOnlyWhileTheWindowStillHasIt) {
  auto main = t.window("main", 100, 100);
  EXPECT_EQ(t.call("main", "set_window_size", {{"width", 800}, {"height", 700}}).error(), "");
  EXPECT_EQ(set_size_calls(*main), 1);
  EXPECT_EQ(t.call("main", "set_window_size", {{"width", 800}, {"height", 700}}).error(), "");
  EXPECT_EQ(set_size_calls(*main), 1);  // nothing to do

  // The user resizes the window by hand: the same request must apply again.
  ASSERT_TRUE(main->set_size(1000, 900));
  EXPECT_EQ(t.call("main", "set_window_size", {{"width", 800}, {"height", 700}}).error(), "");
  // The first request, the test's own set_size above and the repeated request make three. A check
  // against the remembered size alone would have skipped the last one.
  EXPECT_EQ(set_size_calls(*main), 3);
  EXPECT_EQ(main->record().inner, (shell::Size{800, 700}));
}

TEST_F(PlacementTest, FailedResizeIsRetriedAndReported) {
  auto main = t.window("main", 100, 100);
  SizeCache cache;
  FailingWindow w(main);
  w.fail = {"set_size"};
  auto r = set_window_size(*t.display, cache, w, 800, 700);
  EXPECT_EQ(r.message(), "Failed to resize window: set_size failed");
  // A size is remembered only once it was applied; otherwise the retry below could be taken for a
  // repeat and skipped.
  EXPECT_FALSE(cache.get("main"));
  w.fail.clear();
  ASSERT_TRUE(set_window_size(*t.display, cache, w, 800, 700));
  EXPECT_EQ(main->record().inner, (shell::Size{800, 700}));

  w.fail = {"set_size"};
  EXPECT_EQ(set_window_height(*t.display, cache, w, 99, true).message(), "Failed to resize window: set_size failed");
  EXPECT_EQ(cache.get("main"), (SizeCache::Entry{800, 700}));  // a failed height request leaves the record
}

TEST_F(PlacementTest, SetWindowHeightKeepsOrResetsTheWidth) {
  auto main = t.window("main", 100, 100, 900, 99);
  EXPECT_EQ(t.call("main", "set_window_height", {{"height", 675}}).error(), "");
  EXPECT_EQ(main->record().inner, (shell::Size{900, 675}));
  // Resetting puts the width back to 675 whatever it was, here 900. The height of 88 is applied as
  // given, where set_window_size would raise it to 99.
  EXPECT_EQ(t.call("main", "set_window_height", {{"height", 88}, {"resetWidth", true}}).error(), "");
  EXPECT_EQ(main->record().inner, (shell::Size{675, 88}));  // no bar rule here
  // A null resetWidth is accepted without an error. The width is already 675, so this step does
  // not tell keeping from resetting.
  EXPECT_EQ(t.call("main", "set_window_height", {{"height", 300}, {"resetWidth", nullptr}}).error(), "");
  EXPECT_EQ(main->record().inner, (shell::Size{675, 300}));
}

TEST_F(PlacementTest, ResizesGrowAndShrinkAroundTheWindowsCentre) {
  // The bar is centred in the overlay: a window that kept its left edge slid the bar sideways
  // whenever the chat column opened or the panel collapsed.
  t.display->set_cursor({2600, 700});
  auto main = t.window("main", 2400, 130);
  // One command with the position and size expected after it. The steps share one window, so each
  // starts from the result of the step before and their order matters.
  struct Step {
    const char* cmd;
    base::Json args;
    shell::Position want;
    shell::Size inner;
  };
  // Half the change in width moves the left edge: 675 to 1100 takes 212 off 2400, and 1100 to 1400
  // takes 150 off 2188. The reset from 1400 to 675 adds 362 to 2038 and so returns to 2400. In the
  // last step the centre would ask for 2888, but the monitor allows at most 2740.
  const Step steps[] = {
      {"set_window_size", {{"width", 1100}, {"height", 675}}, {2188, 130}, {1100, 675}},
      {"set_window_size", {{"width", 1400}, {"height", 675}}, {2038, 130}, {1400, 675}},
      {"set_window_height", {{"height", 600}}, {2038, 130}, {1400, 600}},
      {"set_window_height", {{"height", 99}, {"resetWidth", true}}, {2400, 130}, {675, 99}},
      // Near the monitor's edge the centre gives way to staying on screen.
      {"move_window", {{"direction", "right"}, {"step", 700}}, {3100, 130}, {675, 99}},
      {"set_window_size", {{"width", 1100}, {"height", 675}}, {3840 - 1100, 130}, {1100, 675}},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(t.call("main", s.cmd, s.args).error(), "") << s.cmd << " " << s.args.dump();
    EXPECT_EQ(main->record().position, s.want) << s.cmd << " " << s.args.dump();
    EXPECT_EQ(main->record().inner, s.inner) << s.cmd << " " << s.args.dump();
  }
}

TEST_F(PlacementTest, ResizeNudgesOntoTheCursorsMonitor) {
  auto main = t.window("main", 100, 100);
  t.display->set_cursor({3000, 500});
  EXPECT_EQ(t.call("main", "set_window_height", {{"height", 675}}).error(), "");
  // The window was wholly on LEFT, yet a change of height alone brings it to the nearest x on the
  // cursor's monitor.
  EXPECT_EQ(main->record().position, (shell::Position{1920, 100}));
}

TEST_F(PlacementTest, MoveWindowCommand) {
  auto main = t.window("main", 100, 100);
  // Direction names are matched exactly, so a capital letter is refused.
  EXPECT_EQ(t.call("main", "move_window", {{"direction", "Up"}, {"step", 10}}).error(), "Invalid direction: Up");
  // A negative step goes the other way: 12 to the left of 100 with the sign turned gives 112.
  EXPECT_EQ(t.call("main", "move_window", {{"direction", "left"}, {"step", -12}}).error(), "");
  EXPECT_EQ(main->record().position, (shell::Position{112, 100}));
  // Partly off screen is allowed here: no nudge.
  EXPECT_EQ(t.call("main", "move_window", {{"direction", "up"}, {"step", 150}}).error(), "");
  EXPECT_EQ(main->record().position, (shell::Position{112, -50}));
  // A fractional step is refused while the arguments are read. Only the start of the message is
  // matched, not the reason that follows it.
  EXPECT_NE(t.call("main", "move_window", {{"direction", "up"}, {"step", 1.5}}).error().find("invalid args `step`"),
            std::string::npos);
  ASSERT_TRUE(main->close());
  EXPECT_EQ(t.call("x", "move_window", {{"direction", "up"}, {"step", 1}}).error(), "Main window not found");
}

TEST_F(PlacementTest, AlwaysOnTopAndTaskBarPresence) {
  auto main = t.window("main");
  auto dash = t.window("dashboard");
  auto sel = t.window("capture-overlay-0");
  EXPECT_EQ(t.call("main", "set_always_on_top", {{"enabled", false}}).error(), "");
  EXPECT_FALSE(main->record().always_on_top);
  // The repeated true checks that asking for the present state again succeeds and changes nothing.
  for (bool visible : {false, true, true}) {
    EXPECT_EQ(t.call("main", "set_app_icon_visibility", {{"visible", visible}}).error(), "");
    EXPECT_EQ(dash->record().skip_taskbar, !visible);
  }
  auto main_calls = main->record().calls;  // the overlay stays out of the task bar
  EXPECT_EQ(std::count(main_calls.begin(), main_calls.end(), "set_skip_taskbar"), 0);
  // Neither command reaches a capture overlay; creating the window records no call, so the list is
  // still empty.
  EXPECT_EQ(sel->record().calls.size(), 0u);
  ASSERT_TRUE(main->close());
  EXPECT_EQ(t.call("dashboard", "set_always_on_top", {{"enabled", true}}).error(), "Main window not found");
}

}  // namespace
}  // namespace tavelin::window
