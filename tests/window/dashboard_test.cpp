/*
 * Checks how the dashboard window is sized, placed, hidden and created on demand. The first test
 * calls dashboard_config directly on a FakeDisplay. The fixture tests run a whole app with a main
 * window and send the commands by name from it, then read the outcome from the fake dashboard's
 * record.
 */
#include "support/test_app.h"

#include <window/commands.h>
#include <window/dashboard.h>

namespace tavelin::window {
namespace {

using test::TestApp;

TEST(Dashboard, ConfigFollowsThePrimaryMonitor) {
  FakeDisplay d;
  d.set_monitors(
      {FakeDisplay::monitor("a", 0, 0, 1920, 1080), FakeDisplay::monitor("b", 1920, 0, 2880, 1800, 2.0, true)});
  auto c = dashboard_config(d);
  EXPECT_EQ(c.label, "dashboard");
  EXPECT_EQ(c.title, "Tavelin - Dashboard");
  EXPECT_EQ(c.url, "/chats");
  EXPECT_EQ(c.page, "dashboard.html");  // its routes load the dashboard's own page
  EXPECT_DOUBLE_EQ(c.width, 1350);      // 1440 × 900 logical
  EXPECT_DOUBLE_EQ(c.height, 800);
  // 1350 × 800 logical is 2700 × 1600 physical at scale 2, which leaves margins of 90 and 100: the
  // window starts at 2010, 100.
  EXPECT_EQ(c.x, 1920 + (2880 - 2700) / 2);  // centred on the primary monitor, physical pixels
  EXPECT_EQ(c.y, (1800 - 1600) / 2);
  EXPECT_TRUE(c.visible);
  EXPECT_TRUE(c.decorations);
  EXPECT_EQ(c.min_width, 900);
  EXPECT_EQ(c.min_height, 675);
  // Without a monitor to cap it the height is the full 1010, not the 800 that the 900-high monitor
  // allowed.
  d.set_monitors_error("no display");
  EXPECT_TRUE(dashboard_config(d).center);  // the window system's own centring then
  EXPECT_DOUBLE_EQ(dashboard_config(d).width, 1350);
  EXPECT_DOUBLE_EQ(dashboard_config(d).height, 1010);
}

struct DashboardTest : ::testing::Test {
  TestApp t;
  void SetUp() override {
    t.build();
    register_window_commands(*t.table, t.display);
    t.window("main");
  }
};

TEST_F(DashboardTest, CloseHidesAndToggleBringsItBack) {
  ASSERT_TRUE(create_dashboard_window(*t.app, *t.display));
  auto dash = t.fake("dashboard");
  ASSERT_TRUE(dash);
  EXPECT_TRUE(dash->record().visible);
  // The page cannot shrink it below its minimum.
  ASSERT_TRUE(dash->set_size(400, 300));
  EXPECT_EQ(dash->record().inner, (shell::Size{900, 675}));

  EXPECT_FALSE(dash->simulate_close_request());  // kept
  EXPECT_FALSE(dash->record().closed);
  EXPECT_FALSE(dash->record().visible);

  // Toggling acts on the current visibility: the window hidden by the close request is shown and
  // focused, and the next toggle hides it.
  EXPECT_EQ(t.call("main", "toggle_dashboard").error(), "");
  EXPECT_TRUE(dash->record().visible);
  EXPECT_TRUE(dash->record().focused);

  EXPECT_EQ(t.call("main", "toggle_dashboard").error(), "");
  EXPECT_FALSE(dash->record().visible);

  // The second call finds the window already open and must neither fail nor make another.
  EXPECT_EQ(t.call("main", "open_dashboard").error(), "");
  EXPECT_EQ(t.call("main", "open_dashboard").error(), "");
  EXPECT_TRUE(dash->record().visible);
  int dashboards = 0;
  for (const auto& w : t.app->windows()) dashboards += w->label() == "dashboard";
  EXPECT_EQ(dashboards, 1);
}

TEST_F(DashboardTest, CommandsCreateItWhenMissing) {
  EXPECT_EQ(t.call("main", "toggle_dashboard").error(), "");
  auto dash = t.fake("dashboard");
  ASSERT_TRUE(dash);
  EXPECT_TRUE(dash->record().visible);
  EXPECT_TRUE(dash->record().focused);
  // The handler comes with the window however it was made.
  EXPECT_FALSE(dash->simulate_close_request());
}

}  // namespace
}  // namespace tavelin::window
