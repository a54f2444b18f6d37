/*
 * Tests moving the overlay with held directions and with single steps. A held direction runs as a
 * task that records window calls while the test pumps the backend, so each of those tests starts a
 * move, pumps until the position has gone far enough, stops it and lets settle() drain what is
 * left. Only then is the final position stable enough to compare.
 */
#include "support/test_app.h"

#include <window/move_window.h>

#include <thread>

namespace tavelin::window {
namespace {

using test::TestApp;
using namespace std::chrono_literals;

struct MoveTest : ::testing::Test {
  TestApp t;
  std::shared_ptr<shell::FakeWindow> main;
  MoveWindowState* moves = nullptr;
  void SetUp() override {
    t.build();
    main = t.window("main", 500, 300);
    moves = t.app->state<MoveWindowState>().get();
  }
  shell::Position pos() const { return main->record().position; }
  // Waits until no move task touches the window any more.
  void settle() {
    // Compares the number of recorded calls across slices of 40 ms and takes one slice without new
    // calls as the end. It gives up after 50 slices, about 2 s of sleeping.
    auto before = main->record().calls.size();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(40ms);
      t.backend->pump();
      auto now = main->record().calls.size();
      if (now == before) return;
      before = now;
    }
    FAIL() << "moves did not stop";
  }
};

TEST_F(MoveTest, HeldDirectionStepsBy12UntilStopped) {
  start_move_window(*t.app, t.display, *moves, "right");
  start_move_window(*t.app, t.display, *moves, "right");  // a repeated press starts nothing
  EXPECT_EQ(moves->running(), 1u);
  // Waits for at least three steps, x = 536 or more; the exact count depends on timing, so later
  // only whole multiples of 12 are checked.
  EXPECT_TRUE(t.pump_until([&] { return pos().x >= 500 + 3 * 12; }));
  stop_move_window(*moves, "right");
  EXPECT_EQ(moves->running(), 0u);
  settle();
  auto p = pos();
  EXPECT_EQ((p.x - 500) % 12, 0);
  EXPECT_EQ(p.y, 300);
  stop_move_window(*moves, "right");  // a release without a move does nothing
  EXPECT_EQ(pos(), p);
}

TEST_F(MoveTest, TwoDirectionsMoveDiagonallyAndStopAllEndsBoth) {
  start_move_window(*t.app, t.display, *moves, "down");
  start_move_window(*t.app, t.display, *moves, "left");
  EXPECT_EQ(moves->running(), 2u);
  EXPECT_TRUE(t.pump_until([&] { return pos().x <= 500 - 24 && pos().y >= 300 + 24; }));
  stop_all_move_windows(*moves);
  EXPECT_EQ(moves->running(), 0u);
  settle();
}

TEST_F(MoveTest, EndOfMovePullsTheOverlayBackOnScreen) {
  // Starts at x = 1215. The move itself may run off the 1920 px monitor; the pull back to 1245
  // comes once it ends.
  ASSERT_TRUE(main->set_position({1920 - 675 - 30, 300}));
  start_move_window(*t.app, t.display, *moves, "right");
  EXPECT_TRUE(t.pump_until([&] { return pos().x > 1920 + 100; }));  // well past the edge
  stop_move_window(*moves, "right");
  settle();
  EXPECT_EQ(pos(), (shell::Position{1920 - 675, 300}));
}

TEST_F(MoveTest, MovesReachAnotherMonitorAndStayThere) {
  t.display->set_monitors(
      {FakeDisplay::monitor("L", 0, 0, 1920, 1080, 1.0, true), FakeDisplay::monitor("R", 1920, 0, 1920, 1080)});
  t.display->set_cursor({10, 10});  // the cursor stays on the left monitor
  ASSERT_TRUE(main->set_position({1900, 300}));
  start_move_window(*t.app, t.display, *moves, "right");
  EXPECT_TRUE(t.pump_until([&] { return pos().x > 2400; }));
  stop_move_window(*moves, "right");
  settle();
  // Clamping to the left monitor, where the cursor is, would have given 1920 - 675 = 1245.
  EXPECT_GT(pos().x, 2400);  // not dragged back to the cursor's monitor
}

TEST_F(MoveTest, SingleStepsAndTheirFailures) {
  handle_move_window(*t.app, "up");
  EXPECT_EQ(pos(), (shell::Position{500, 288}));
  handle_move_window(*t.app, "sideways");
  EXPECT_EQ(pos(), (shell::Position{500, 288}));
  ASSERT_TRUE(main->close());
  handle_move_window(*t.app, "up");  // prints, never throws
}

}  // namespace
}  // namespace tavelin::window
