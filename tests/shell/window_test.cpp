// What every window promises, whatever its backend. The promises live in shell::Window itself,
// so they are held here once, over the fake backend.
#include <shell/app.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

using shell::FakeBackend;
using shell::FakeWindow;
using shell::Position;
using shell::Size;

// Calls the window object directly and compares both the result and the fake's record of platform
// calls, size, position and visibility. That pair tells a request refused before the platform from
// one the platform saw. The fixture starts with one window at (100, 50) of 675 by 99, and its
// tests go through sizes, closing, hiding and callbacks.
struct WindowContract : testing::Test {
  FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  std::shared_ptr<FakeWindow> main;

  void SetUp() override { build({}); }
  // May be called again within a test to get another screen. It replaces `app`, `fake` and `main`
  // together, so pointers or records taken from the earlier ones must not be used afterwards.
  void build(FakeBackend::Screen screen) {
    auto backend = std::make_unique<FakeBackend>(screen);
    fake = backend.get();
    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "desc", "tavelin"};
    auto built = shell::AppBuilder().build(std::move(ctx), std::move(backend));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    shell::WindowConfig config;
    config.label = "main";
    config.x = 100;
    config.y = 50;
    config.width = 675;
    config.height = 99;
    ASSERT_TRUE(app->create_window(config));
    main = fake->fake_window(*app, "main");
  }
  int platform_calls(const char* name) const {
    auto calls = main->record().calls;
    return int(std::count(calls.begin(), calls.end(), name));
  }
};

// Gives a success a text of its own, so a call that should have failed shows up as a readable
// mismatch.
template <class T>
std::string error_of(const base::Result<T>& r) {
  return r ? std::string("(succeeded)") : r.message();
}

TEST_F(WindowContract, ASizeMustBeFiniteAndAtLeastOnePixel) {
  // The GTK window refused a side under 1, the fake one only a side not above 0.
  struct Case {
    double w, h;
    bool ok;
  };
  // The limit holds for each side by itself, and 1 is still allowed. NaN needs its own case
  // because every ordered comparison with it is false: a check written only as `w < 1` would let
  // it through.
  const Case cases[] = {
      {1, 1, true},
      {675, 99, true},
      {0.5, 10, false},
      {10, 0.999, false},
      {0, 10, false},
      {-5, 10, false},
      {std::nan(""), 10, false},
      {10, double(INFINITY), false},
      {-double(INFINITY), 10, false},
  };
  for (const auto& c : cases) {
    // Puts a known size in place before each case, so a refused call has something to leave
    // unchanged. The count is taken after this call and does not include it.
    ASSERT_TRUE(main->set_size(300, 300));
    const int before = platform_calls("set_size");
    auto r = main->set_size(c.w, c.h);
    EXPECT_EQ(r.ok(), c.ok) << c.w << " x " << c.h;
    if (c.ok) continue;
    EXPECT_EQ(r.message(), "invalid window size");
    EXPECT_EQ(platform_calls("set_size"), before) << "a refused size reached the platform";
    EXPECT_EQ(main->record().inner, (Size{300, 300}));
  }
}

TEST_F(WindowContract, APagesSizeIsCutToWhatTheToolkitCanTake) {
  // A height of 4,000,000,000 reached GTK, which asserted. The cut is on the physical side.
  struct Case {
    double scale, w, h;
    Size want;
  };
  // Each side is scaled first and then cut to 8192: at scale 2 a width of 4e9 becomes 8192 while a
  // height of 300 becomes 600. 8193 at scale 1 is one pixel over the limit, and 675 by 99 shows
  // that ordinary sizes are left alone.
  for (const Case& c : {Case{1, 4e9, 4e9, {8192, 8192}}, Case{2, 4e9, 300, {8192, 600}},
                        Case{1, 8192, 8193, {8192, 8192}}, Case{1, 675, 99, {675, 99}}}) {
    build({1920, 1080, c.scale});
    ASSERT_TRUE(main->set_size(c.w, c.h));
    EXPECT_EQ(main->record().inner, c.want) << c.w << " x " << c.h << " at " << c.scale;
    // Cutting must not rescue a bad value: infinity is refused, not turned into 8192.
    for (double bad : {0.0, -5.0, std::nan(""), double(INFINITY)}) EXPECT_FALSE(main->set_size(bad, 10)) << bad;
  }
}

TEST_F(WindowContract, AClosedWindowRefusesEveryCallWithOneError) {
  // Sets the flag to a known false, so the check after closing can tell whether the refused `true`
  // was stored.
  ASSERT_TRUE(main->set_content_protected(false));
  ASSERT_TRUE(main->close());
  EXPECT_TRUE(main->is_closed());
  // Whatever closing itself recorded is dropped, so any call found later came from the list below.
  main->clear_calls();
  const std::string closed = "window \"main\" is closed";
  // Each entry turns its result into text, which lets methods with different result types share
  // one list. A second `close` is among them and is an error too. A method that is not listed here
  // is not checked by the loop.
  const std::pair<const char*, std::function<std::string()>> calls[] = {
      {"outer_position", [&] { return error_of(main->outer_position()); }},
      {"outer_size", [&] { return error_of(main->outer_size()); }},
      {"inner_size", [&] { return error_of(main->inner_size()); }},
      {"scale_factor", [&] { return error_of(main->scale_factor()); }},
      {"set_position",
       [&] {
         return error_of(main->set_position({1, 2}));
       }},
      {"set_size", [&] { return error_of(main->set_size(10, 10)); }},
      {"center", [&] { return error_of(main->center()); }},
      {"show", [&] { return error_of(main->show()); }},
      {"hide", [&] { return error_of(main->hide()); }},
      {"is_visible", [&] { return error_of(main->is_visible()); }},
      {"set_focus", [&] { return error_of(main->set_focus()); }},
      {"is_focused", [&] { return error_of(main->is_focused()); }},
      {"close", [&] { return error_of(main->close()); }},
      {"set_always_on_top", [&] { return error_of(main->set_always_on_top(true)); }},
      {"set_visible_on_all_workspaces", [&] { return error_of(main->set_visible_on_all_workspaces(true)); }},
      {"set_skip_taskbar", [&] { return error_of(main->set_skip_taskbar(true)); }},
      {"set_focusable", [&] { return error_of(main->set_focusable(false)); }},
      {"set_ignore_cursor_events", [&] { return error_of(main->set_ignore_cursor_events(true)); }},
      {"set_input_region",
       [&] {
         return error_of(main->set_input_region({{0, 0, 5, 5}}));
       }},
      {"set_content_protected", [&] { return error_of(main->set_content_protected(true)); }},
      {"start_move_drag", [&] { return error_of(main->start_move_drag(std::nullopt)); }},
      {"start_resize_drag", [&] { return error_of(main->start_resize_drag(shell::ResizeEdge::south)); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), closed) << name;
  EXPECT_TRUE(main->record().calls.empty()) << "a call of a closed window reached the platform";
  EXPECT_FALSE(main->is_content_protected()) << "the refused flag was kept";
  // `native_id` and `emit` are checked by what they leave behind instead of by an error text: a
  // zero id and no event.
  EXPECT_EQ(main->native_id(), 0u);
  main->emit("tick", 1);
  EXPECT_TRUE(main->events_named("tick").empty());
}

TEST_F(WindowContract, AHiddenWindowComesBackWhereItWasUnlessMovedMeanwhile) {
  // The fake's window manager, like openbox, places a window mapped again by its own rules.
  main->place_when_mapped(Position{0, 0});
  struct Case {
    const char* steps;
    Position want;
  };
  // A second `hide` must not lose the remembered place, a `show` of a visible window must not move
  // it, and a move made while hidden replaces the old place. Centring gives (622, 490), as the
  // halves of 1245 and 981 are cut to whole pixels.
  const Case cases[] = {
      {"hide show", {100, 50}},
      {"hide show hide show", {100, 50}},
      {"hide hide show", {100, 50}},
      {"show", {100, 50}},
      {"move hide show", {700, 80}},
      {"hide move show", {700, 80}},
      {"hide center show", {(1920 - 675) / 2, (1080 - 99) / 2}},
  };
  for (const auto& c : cases) {
    // The cases share one window, so each begins visible and at the same place, whatever the last
    // one did.
    ASSERT_TRUE(main->set_position({100, 50}));
    ASSERT_TRUE(main->show());
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
      // Any word other than hide, show and move means centre, so a misspelt step would centre the
      // window.
      base::Result<void> r = step == "hide"   ? main->hide()
                             : step == "show" ? main->show()
                             : step == "move" ? main->set_position({700, 80})
                                              : main->center();
      ASSERT_TRUE(r) << c.steps << ": " << step << ": " << r.message();
    }
    EXPECT_TRUE(main->record().visible) << c.steps;
    EXPECT_EQ(main->record().position, c.want) << c.steps;
  }
}

TEST_F(WindowContract, CallbacksHearOfEachChangeOnceAndTheLastOneRegisteredWins) {
  std::vector<std::pair<Size, double>> sizes;
  int replaced = 0;
  main->on_resized([&](Size, double) { ++replaced; });
  main->on_resized([&](Size s, double scale) { sizes.emplace_back(s, scale); });
  // The second report equals the first and is swallowed. The third has the same size but a new
  // scale, which counts as a change, so four reports give three calls.
  const std::pair<Size, double> reports[] = {{{800, 600}, 1.0},
                                             {{800, 600}, 1.0},
                                             {{800, 600}, 2.0},
                                             {{900, 600}, 2.0}};
  for (const auto& [s, scale] : reports) main->simulate_resize(s, scale);
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(sizes, (std::vector<std::pair<Size, double>>{{{800, 600}, 1.0}, {{800, 600}, 2.0}, {{900, 600}, 2.0}}));

  // Hiding reports false, and the simulated loss right after it repeats that state and stays
  // silent. Showing and focusing together then report true once.
  std::vector<bool> focus;
  main->on_focus_changed([&](bool f) { focus.push_back(f); });
  ASSERT_TRUE(main->hide());  // hiding takes the focus away
  main->simulate_focus(false);
  ASSERT_TRUE(main->show());
  ASSERT_TRUE(main->set_focus());
  EXPECT_EQ(focus, (std::vector<bool>{false, true}));
}

}  // namespace
