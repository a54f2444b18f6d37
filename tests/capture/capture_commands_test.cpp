/*
 * Drives the screen capture commands over a fake display, a fake grabber and fake windows, and
 * checks the answers, the events and the windows left behind. A selection starts with
 * start_screen_capture, which grabs the monitors and then opens a window on each;
 * capture_selected_area or close_overlay_window ends it, closing the windows and dropping the
 * images. The CaptureState is shared between the program and the test, so its flag and image list
 * can be read directly. The grabber's pixel values depend on the desktop position, so one pixel
 * shows where an image was cut.
 */
#include "png_decode.h"
#include "support/test_app.h"

#include <capture/commands.h>
#include <capture/screenshot.h>
#include <capture/selection.h>

namespace tavelin::capture {
namespace {

using test::FailingWindow;
using test::TestApp;
using namespace std::chrono_literals;

// LEFT covers desktop x 0 to 1919 and RIGHT x 1920 to 3199, so monitor index 1 starts at x 1920.
// The commands and the app hold the grabber and the state too, which is why both are shared
// pointers.
struct CaptureTest : ::testing::Test {
  TestApp t;
  std::shared_ptr<FakeScreenGrabber> grabber = std::make_shared<FakeScreenGrabber>();
  std::shared_ptr<CaptureState> state = std::make_shared<CaptureState>();
  std::shared_ptr<shell::FakeWindow> main;
  std::vector<std::pair<std::string, base::Json>> events;

  void SetUp() override {
    t.display->set_monitors({window::FakeDisplay::monitor("LEFT", 0, 0, 1920, 1080),
                             window::FakeDisplay::monitor("RIGHT", 1920, 0, 1280, 1024, 1.0, true)});
    auto s = state;
    t.build({}, [s](shell::AppBuilder& b) { b.manage(s); });
    register_capture_commands(*t.table, t.display, grabber);
    main = t.window("main", 100, 50);
    // Both events go into one list in order of arrival, so a test can check which came and how
    // many. The name is captured as a bare pointer, which stays valid because it points at a
    // string literal.
    for (const char* e : {"captured-selection", "capture-closed"})
      t.app->listen(e, [this, e](const base::Json& p) { events.emplace_back(e, p); });
  }
  // Labels of the app's windows that begin with the selection prefix, sorted so that a comparison
  // does not depend on the order in which the app lists them.
  std::vector<std::string> selection_windows() const {
    std::vector<std::string> out;
    for (const auto& w : t.app->windows())
      if (w->label().rfind(kSelectionWindowPrefix, 0) == 0) out.push_back(w->label());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Runs a task on the app's runtime and pumps until it has a result or 10 seconds have passed. It
  // is for calling a capture function directly, with arguments that a command invoked by name
  // could not carry.
  template <class T>
  base::Result<T> run(shell::Task<base::Result<T>> task) {
    std::optional<base::Result<T>> out;
    // The task and the result pointer are parameters, not captures: a coroutine keeps its
    // parameters in its own frame, while captures would stay in the lambda object, a temporary
    // that is gone once this statement ends.
    t.app->runtime().spawn(
        [](shell::Task<base::Result<T>> task, std::optional<base::Result<T>>* out) -> shell::Task<void> {
          out->emplace(co_await std::move(task));
        }(std::move(task), &out));
    EXPECT_TRUE(t.pump_until([&] { return out.has_value(); }, 10s));
    return out ? std::move(*out) : base::Result<T>(base::err("timed out"));
  }
};

TEST_F(CaptureTest, SelectionOpensOneWindowPerMonitorAndCutsFromTheFrozenImage) {
  auto r = t.call("main", "start_screen_capture");
  ASSERT_EQ(r.error(), "");
  EXPECT_EQ(r.value(), nullptr);
  EXPECT_EQ(selection_windows(), (std::vector<std::string>{"capture-overlay-0", "capture-overlay-1"}));
  auto right = t.fake("capture-overlay-1");
  EXPECT_EQ(right->record().position, (shell::Position{1920, 0}));
  EXPECT_EQ(right->record().inner, (shell::Size{1280, 1024}));
  EXPECT_TRUE(right->record().visible);
  EXPECT_TRUE(right->record().focused);  // the primary monitor's window has the focus
  EXPECT_TRUE(right->record().always_on_top);
  EXPECT_EQ(right->config().title, "Screen Capture");
  EXPECT_TRUE(state->active);

  // Zero width: refused, and the image stays for the next try.
  auto bad = t.call("capture-overlay-1", "capture_selected_area",
                    {{"coords", {{"x", 10}, {"y", 10}, {"width", 0}, {"height", 10}}}, {"monitorIndex", 1}});
  EXPECT_EQ(bad.error(), "Invalid selection dimensions");
  EXPECT_EQ(selection_windows().size(), 2u);

  // The coordinates count from the monitor's own corner. RIGHT is 1280 wide, so x 5000 is pulled
  // back to 1279 and of the 50 columns asked for one is left; on the desktop that column is 1920 +
  // 1279 = 3199.
  auto ok = t.call("capture-overlay-1", "capture_selected_area",
                   {{"coords", {{"x", 5000}, {"y", 20}, {"width", 50}, {"height", 30}}}, {"monitorIndex", 1}});
  ASSERT_EQ(ok.error(), "");
  auto img = test::decode_png_base64(ok.value().get<std::string>());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 1u);  // x past the image: its last column
  EXPECT_EQ(img->height, 30u);
  EXPECT_EQ(test::pixel_at(*img, 0, 0), FakeScreenGrabber::pixel(1920 + 1279, 20));
  // A finished selection sends this one event and no capture-closed, although its windows close as
  // well.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "captured-selection");
  EXPECT_EQ(events[0].second, ok.value());
  EXPECT_TRUE(selection_windows().empty());
  EXPECT_FALSE(state->active);
  EXPECT_TRUE(state->monitors.empty());

  // The images of all monitors went with the finished selection, so monitor 0, from which nothing
  // was cut, has none either.
  EXPECT_EQ(t.call("main", "capture_selected_area", {{"coords", {1, 1, 1, 1}}, {"monitorIndex", 0}}).error(),
            "No captured image found for monitor 0");
}

// The callback counts the selection windows at each of the two grabs. Opening a window straight
// after its own monitor's grab would give 0 and 1, and the first window could then show up in the
// second image.
TEST_F(CaptureTest, TheImageIsTakenBeforeTheWindowsOpen) {
  std::vector<std::size_t> windows_at_grab;
  grabber->on_grab([&](const shell::Rect&) { windows_at_grab.push_back(selection_windows().size()); });
  ASSERT_EQ(t.call("main", "start_screen_capture").error(), "");
  EXPECT_EQ(windows_at_grab, (std::vector<std::size_t>{0, 0}));
}

TEST_F(CaptureTest, StartingAgainClosesTheRunningSelectionFirst) {
  ASSERT_EQ(t.call("main", "start_screen_capture").error(), "");
  // The new selection uses the same labels, so the old window has to be held from here on; a
  // lookup after the second start would find its successor.
  auto first = t.fake("capture-overlay-0");
  ASSERT_EQ(t.call("main", "start_screen_capture").error(), "");
  EXPECT_TRUE(first->record().closed);
  EXPECT_EQ(selection_windows().size(), 2u);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "capture-closed");

  ASSERT_EQ(t.call("capture-overlay-0", "close_overlay_window", {{"reason", "User cancelled"}}).error(), "");
  EXPECT_TRUE(selection_windows().empty());
  EXPECT_FALSE(state->active);
  EXPECT_TRUE(state->monitors.empty());
  EXPECT_EQ(t.call("main", "close_overlay_window").value(), nullptr);  // nothing selecting: still answers
  // One capture-closed from the restart, one from the cancel and one from the call with nothing
  // open, which sends the event all the same.
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(CaptureTest, OverlappingStartsRunOneAfterTheOther) {
  // A double press of the screenshot shortcut: the second start arrives while the first is
  // still grabbing and opening its windows.
  auto a = t.backend->invoke(*t.app, "main", "start_screen_capture", base::Json::object());
  // Nothing is pumped between the two calls, so the first cannot have finished when the second is
  // made.
  auto b = t.backend->invoke(*t.app, "main", "start_screen_capture", base::Json::object());
  ASSERT_TRUE(t.pump_until([&] { return a.done() && b.done(); }, 10s));
  EXPECT_EQ(a.error(), "");
  EXPECT_EQ(b.error(), "");
  // One selection stands: one open, shown window per monitor; the first was closed as a whole.
  ASSERT_EQ(selection_windows(), (std::vector<std::string>{"capture-overlay-0", "capture-overlay-1"}));
  for (const char* label : {"capture-overlay-0", "capture-overlay-1"}) {
    EXPECT_FALSE(t.fake(label)->record().closed) << label;
    EXPECT_TRUE(t.fake(label)->record().visible) << label;
  }
  EXPECT_TRUE(state->active);
  EXPECT_EQ(state->monitors.size(), 2u);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "capture-closed");
}

TEST_F(CaptureTest, QuittingDuringASelectionLeavesNothingBehindInUse) {
  // A selection that is open, then a second start still grabbing when the program quits: the
  // aborted task's frame goes before what it uses (AddressSanitizer watches), and its call
  // still gets its one reply.
  ASSERT_EQ(t.call("main", "start_screen_capture").error(), "");
  std::atomic<bool> grabbing{false};
  // Set only now, so the flag tells of the second start's grab and not of the first's. The sleep
  // keeps that grab running while the test quits, and the flag is atomic because grabs run on the
  // blocking pool.
  grabber->on_grab([&](const shell::Rect&) {
    grabbing = true;
    std::this_thread::sleep_for(50ms);
  });
  auto pending = t.backend->invoke(*t.app, "main", "start_screen_capture");
  ASSERT_TRUE(t.pump_until([&] { return grabbing.load(); }));
  t.app->exit(0);
  t.app.reset();
  EXPECT_EQ(pending.replies(), 1);
  EXPECT_NE(pending.error(), "") << "a selection cannot have opened after the quit";
}

TEST_F(CaptureTest, FailedGrabLeavesNoSelection) {
  grabber->fail_with("BadMatch");
  EXPECT_EQ(t.call("main", "start_screen_capture").error(), "Failed to capture monitor 0: BadMatch");
  EXPECT_FALSE(state->active);
  EXPECT_TRUE(selection_windows().empty());
  // The grabber is still set to fail from above, yet the answers below are about the monitors: the
  // list is fetched and checked before anything is grabbed.
  t.display->set_monitors({});
  EXPECT_EQ(t.call("main", "start_screen_capture").error(), "No monitors found");
  t.display->set_monitors_error("no X");
  EXPECT_EQ(t.call("main", "start_screen_capture").error(), "Failed to get monitors: no X");
}

TEST_F(CaptureTest, CaptureToBase64TakesTheMonitorUnderTheWindow) {
  auto r = t.call("main", "capture_to_base64");
  ASSERT_EQ(r.error(), "");
  auto img = test::decode_png_base64(r.value().get<std::string>());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 1920u);
  EXPECT_EQ(img->height, 1080u);

  // RIGHT spans x 1920 to 3199 and so holds the window's left edge at 3000. The capture is of that
  // whole monitor, not of the window, hence the width of 1280 and a first pixel from (1920, 0).
  ASSERT_TRUE(main->set_position({3000, 500}));  // mostly on the right monitor
  r = t.call("main", "capture_to_base64");
  img = test::decode_png_base64(r.value().get<std::string>());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 1280u);
  EXPECT_EQ(test::pixel_at(*img, 0, 0), FakeScreenGrabber::pixel(1920, 0));

  grabber->fail_with("gone");
  EXPECT_EQ(t.call("main", "capture_to_base64").error(), "Failed to capture image: gone");
}

TEST_F(CaptureTest, ProtectedWindowsAreHiddenForTheGrabOnly) {
  auto dash = t.window("dashboard", 0, 0, 800, 600);
  auto hidden_one = t.window("other", 0, 0, 100, 100);
  ASSERT_TRUE(main->set_content_protected(true));
  ASSERT_TRUE(dash->set_content_protected(true));
  ASSERT_TRUE(hidden_one->set_content_protected(true));
  ASSERT_TRUE(hidden_one->hide());
  std::vector<std::pair<bool, bool>> visible_at_grab;
  grabber->on_grab(
      [&](const shell::Rect&) { visible_at_grab.emplace_back(main->record().visible, dash->record().visible); });
  ASSERT_EQ(t.call("main", "capture_to_base64").error(), "");
  // A single pair means a single grab, with both protected windows already hidden when it ran.
  EXPECT_EQ(visible_at_grab, (std::vector<std::pair<bool, bool>>{{false, false}}));
  EXPECT_TRUE(main->record().visible);
  EXPECT_TRUE(dash->record().visible);
  EXPECT_FALSE(hidden_one->record().visible);  // was hidden before: stays hidden
}

TEST_F(CaptureTest, WindowsHiddenForTheGrabComeBackWhereTheyWere) {
  // An X11 window manager places a window mapped again by its own rules: each screenshot moved
  // the protected overlay somewhere else.
  auto dash = t.window("dashboard", 300, 120, 900, 675);
  ASSERT_TRUE(main->set_position({2400, 130}));
  for (const auto& w : {main, dash}) {
    // Makes the fake act like such a window manager: a window shown again lands at (0, 0) unless
    // the command puts it back. Two captures in a row would also reveal a drift that adds up.
    w->place_when_mapped(shell::Position{0, 0});
    ASSERT_TRUE(w->set_content_protected(true));
  }
  ASSERT_EQ(t.call("main", "capture_to_base64").error(), "");
  ASSERT_EQ(t.call("main", "capture_to_base64").error(), "");
  // The bug report's own window stays; the others are hidden around the grab.
  ASSERT_EQ(t.call("main", "capture_bug_report_screenshot", {{"restoreProtected", true}}).error(), "");
  EXPECT_TRUE(main->record().visible);
  EXPECT_TRUE(dash->record().visible);
  EXPECT_EQ(main->record().position, (shell::Position{2400, 130}));
  EXPECT_EQ(dash->record().position, (shell::Position{300, 120}));
}

// Each case makes one step fail, or none, and then checks the error and the protection that is
// left. With restore false a successful capture leaves the window unprotected, but a failed
// unprotect leaves it protected, since it was never switched off.
TEST_F(CaptureTest, BugReportRestoresProtectionWhateverHappens) {
  struct Case {
    std::set<std::string> fail;
    const char* grab_error;
    bool restore;
    std::string want_error;
    bool protected_after;
  };
  const Case cases[] = {
      {{}, "", true, "", true},
      {{}, "", false, "", false},
      {{"outer_position"}, "", true, "Failed to get window position: outer_position failed", true},
      {{"outer_size"}, "", true, "Failed to get window size: outer_size failed", true},
      {{}, "X went away", true, "Failed to capture image: X went away", true},
      {{"unprotect"}, "", false, "Failed to disable content protection: unprotect failed", true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(main->set_content_protected(true));
    // The wrapper fails the calls named in the case, while main still reaches the window itself,
    // so the checks below see its real protection.
    auto w = std::make_shared<FailingWindow>(t.app->get_window("main"));
    w->fail = c.fail;
    grabber->fail_with(c.grab_error);
    // Stays empty when the command fails before the grab, and an empty optional differs from true,
    // so the check below holds for those cases too.
    std::optional<bool> protected_at_grab;
    grabber->on_grab([&](const shell::Rect&) { protected_at_grab = main->is_content_protected(); });
    auto r = run(capture_bug_report_screenshot(*t.app, *t.display, *grabber, w, c.restore));
    EXPECT_EQ(r ? std::string() : r.message(), c.want_error);
    EXPECT_EQ(main->is_content_protected(), c.protected_after) << c.want_error;
    EXPECT_NE(protected_at_grab, true);  // never grabbed while protected
    if (c.fail.count("unprotect")) {
      EXPECT_EQ(w->protect_calls, 1);  // nothing else happened
    }
    if (r) {
      auto img = test::decode_png_base64(*r);
      ASSERT_TRUE(img);
      EXPECT_EQ(img->width, 675u);
      EXPECT_EQ(img->height, 99u);
      // The window stands at (100, 50) on LEFT, so the cut begins at that desktop pixel.
      EXPECT_EQ(test::pixel_at(*img, 0, 0), FakeScreenGrabber::pixel(100, 50));
    }
  }
}

TEST_F(CaptureTest, BugReportOfAWindowOffItsMonitor) {
  // The window is 675 wide, so 675 - 200 = 475 columns remain, and the first of them is desktop
  // column 0.
  ASSERT_TRUE(main->set_position({-200, 100}));  // sticks out left of the left monitor
  auto r = t.call("main", "capture_bug_report_screenshot", {{"restoreProtected", false}});
  ASSERT_EQ(r.error(), "");
  auto img = test::decode_png_base64(r.value().get<std::string>());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 475u);  // the part on the monitor only
  EXPECT_EQ(test::pixel_at(*img, 0, 0), FakeScreenGrabber::pixel(0, 100));

  ASSERT_TRUE(main->set_position({5000, 100}));  // right of every monitor
  EXPECT_EQ(t.call("main", "capture_bug_report_screenshot", {{"restoreProtected", false}}).error(),
            "Window is outside the captured monitor");
}

TEST_F(CaptureTest, ContentProtectionFlag) {
  EXPECT_EQ(t.call("main", "set_window_content_protected", {{"protected", true}}).error(), "");
  EXPECT_TRUE(main->is_content_protected());
  // A string in place of the boolean is refused while the arguments are read; only the start of
  // the message is compared.
  EXPECT_EQ(t.call("main", "set_window_content_protected", {{"protected", "yes"}}).error().rfind("invalid args", 0),
            0u);
}

}  // namespace
}  // namespace tavelin::capture
