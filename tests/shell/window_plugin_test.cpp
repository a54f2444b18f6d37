// The built-in window plugin over the fake backend: a page's own window only, its geometry, the
// drags, and the resize and drag-end events reaching the page that listens.
#include <shell/app.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>

namespace {

using base::Json;

// Plays a page that sends window commands and compares each reply with what the fake window
// recorded. The fixture opens two windows of 675 by 99 on a 1920 by 1080 screen at scale 2, both
// under one capability, so a refusal between them comes from the plugin and not from the
// permissions. A test names the calling window by its label, sends through `call`, then reads the
// record of the window it got from `window`. Resize and drag-end go the other way: the test
// simulates them on the fake window and looks at the events that arrive.
struct WindowPluginTest : testing::Test {
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;

  void SetUp() override {
    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "", "tavelin"};
    shell::Capability cap;
    cap.identifier = "default";
    cap.windows = {"main", "dashboard"};
    // `available_monitors` is allowed here although the plugin answers that it is not found, so
    // that error cannot be put down to a missing permission.
    cap.commands = {{"window",
                     {"inner_size", "outer_position", "scale_factor", "start_dragging", "start_resize_dragging",
                      "is_visible", "available_monitors"}},
                    {"event", {"listen"}}};
    ctx.permissions.capabilities.push_back(cap);
    auto backend = std::make_unique<shell::FakeBackend>(shell::FakeBackend::Screen{1920, 1080, 2.0});
    // Taken before the move below, which leaves `backend` empty. The pointer owns nothing and must
    // not be used once the app is gone.
    fake = backend.get();
    auto built = shell::AppBuilder().build(std::move(ctx), std::move(backend));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    for (const char* label : {"main", "dashboard"}) {
      shell::WindowConfig wc;
      wc.label = label;
      wc.width = 675;
      wc.height = 99;
      ASSERT_TRUE(app->create_window(wc));
    }
  }
  // Waits for the reply, so a record read afterwards shows the finished command. The checks are
  // EXPECT and not ASSERT because gtest allows ASSERT only in functions that return void; a reply
  // that never comes is noted and still returned.
  shell::FakeReply call(std::string_view label, const std::string& cmd, Json args = Json::object()) {
    auto r = fake->invoke(*app, label, "plugin:window|" + cmd, std::move(args));
    EXPECT_TRUE(fake->run_until([&] { return r.done(); }));
    EXPECT_EQ(r.replies(), 1);
    return r;
  }
  std::shared_ptr<shell::FakeWindow> window(std::string_view label) { return fake->fake_window(*app, label); }
};

TEST_F(WindowPluginTest, AnswersForTheCallersOwnWindowOnly) {
  // Sizes come back in physical pixels: 675 * 2 = 1350 and 99 * 2 = 198.
  EXPECT_EQ(call("main", "inner_size").value(), Json({{"width", 1350}, {"height", 198}}));
  EXPECT_EQ(call("main", "scale_factor").value(), Json(2.0));
  EXPECT_EQ(call("main", "inner_size", {{"label", "main"}}).value(), Json({{"width", 1350}, {"height", 198}}));
  EXPECT_EQ(call("main", "start_dragging", {{"label", "dashboard"}}).error(),
            "a page may only reach its own window, not \"dashboard\"");
  // The refusal has to come before the drag starts, so the other window's count stays at 0.
  EXPECT_EQ(window("dashboard")->record().move_drags, 0);
  EXPECT_EQ(call("main", "available_monitors").error(), "Command plugin:window|available_monitors not found");
}

TEST_F(WindowPluginTest, StartsMovesAndResizesOnlyWhileTheButtonIsDown) {
  // An empty error text is how these tests read success.
  EXPECT_EQ(call("main", "start_dragging").error(), "");
  EXPECT_EQ(window("main")->record().move_drags, 1);
  EXPECT_EQ(window("main")->record().drag_pressed_at, std::nullopt);
  EXPECT_EQ(call("main", "start_dragging", {{"x", 412.4}, {"y", 20}}).error(), "");
  // The fraction is dropped from 412.4. The value would not tell rounding from truncation, since
  // both give 412.
  EXPECT_EQ(window("main")->record().drag_pressed_at, (shell::Position{412, 20}));
  EXPECT_EQ(call("main", "start_dragging", {{"x", "412"}, {"y", 20}}).error(), "");  // not a place: left out
  // The place of the drag before, {412, 20}, must not linger: the record holds what the latest
  // drag brought, or nothing.
  EXPECT_EQ(window("main")->record().drag_pressed_at, std::nullopt);
  struct Case {
    const char* value;
    shell::ResizeEdge edge;
  } edges[] = {{"North", shell::ResizeEdge::north},
               {"South", shell::ResizeEdge::south},
               {"East", shell::ResizeEdge::east},
               {"West", shell::ResizeEdge::west},
               {"NorthEast", shell::ResizeEdge::north_east},
               {"NorthWest", shell::ResizeEdge::north_west},
               {"SouthEast", shell::ResizeEdge::south_east},
               {"SouthWest", shell::ResizeEdge::south_west}};
  std::vector<shell::ResizeEdge> expected;
  for (const auto& c : edges) {
    EXPECT_EQ(call("main", "start_resize_dragging", {{"value", c.value}}).error(), "") << c.value;
    expected.push_back(c.edge);
  }
  // Comparing the whole list in order also catches a command that starts two drags or none.
  EXPECT_EQ(window("main")->record().resize_drags, expected);
  // Edge names are matched with their capitals, so `southeast` is refused where `SouthEast` is
  // taken.
  EXPECT_NE(call("main", "start_resize_dragging", {{"value", "southeast"}}).error(), "");

  window("main")->set_button_down(false);
  EXPECT_EQ(call("main", "start_dragging").error(), "Failed to start dragging: the left mouse button is not pressed");
  // Three drags started above: without a place, with one, and with one that was left out. The
  // refused call adds none.
  EXPECT_EQ(window("main")->record().move_drags, 3);
}

TEST_F(WindowPluginTest, ResizeAndDragEndReachTheListeningPageOfThatWindow) {
  auto main = window("main");
  main->simulate_resize({1200, 300}, 2.0);  // nobody listens yet
  for (const char* event : {"window-resized", "window-move-ended"}) {
    auto r = fake->invoke(*app, "main", "plugin:event|listen", {{"event", event}});
    // The listener must be in place before the next simulated event, so the reply is awaited
    // first.
    ASSERT_TRUE(fake->run_until([&] { return r.done(); }));
  }
  main->simulate_resize({1350, 1350}, 2.0);
  main->simulate_move_drag_end({400, 12});
  window("dashboard")->simulate_resize({800, 600}, 1.0);  // the overlay's page does not hear of it
  // Exactly one event: the 1200 by 300 resize from before the listener is not delivered later.
  // Size and scale pass through as reported, with no conversion.
  EXPECT_EQ(main->events_named("window-resized"),
            std::vector<Json>({{{"label", "main"}, {"width", 1350}, {"height", 1350}, {"scaleFactor", 2.0}}}));
  EXPECT_EQ(main->events_named("window-move-ended"), std::vector<Json>({{{"label", "main"}, {"x", 400}, {"y", 12}}}));
  EXPECT_TRUE(window("dashboard")->events_named("window-resized").empty());
}

TEST_F(WindowPluginTest, InjectsTheDragRegionWatcherForTheAppsScheme) {
  const std::string script = app->init_script();
  // These are searches in the script's text; it is not run here. The attribute carries the app's
  // name in small letters and the global object carries it in capitals.
  EXPECT_NE(script.find("\"data-tavelin-drag-region\""), std::string::npos);
  EXPECT_NE(script.find("window[\"__TAVELIN__\"]"), std::string::npos);
  EXPECT_NE(script.find("plugin:window|start_dragging"), std::string::npos);
}

}  // namespace
