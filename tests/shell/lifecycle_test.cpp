// The main-thread gate, and the order in which an application goes away.
#include <shell/app.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using shell::App;
using shell::AppBuilder;
using shell::FakeBackend;
using shell::MainGate;
using shell::Task;

struct Built {
  FakeBackend* fake;
  std::unique_ptr<App> app;
};

Built make_app(shell::RuntimeOptions options = {}) {
  auto backend = std::make_unique<FakeBackend>();
  auto* fake = backend.get();
  auto app = AppBuilder().runtime(options).build(shell::Context{}, std::move(backend));
  EXPECT_TRUE(app) << app.message();
  return {fake, std::move(app).value()};
}

// ---- the gate ----

TEST(MainGate, ACallFromAWorkerRunsOnTheMainThreadAndBringsItsValueBack) {
  auto [fake, app] = make_app();
  std::atomic<bool> ran_on_main{false};
  std::optional<base::Result<int>> got;
  std::thread worker([&, a = app.get()] {
    got = a->main_thread().call([&]() -> base::Result<int> {
      ran_on_main = a->on_main_thread();
      return 42;
    });
  });
  EXPECT_TRUE(fake->run_until([&] { return ran_on_main.load(); }));
  worker.join();
  ASSERT_TRUE(got && *got) << (got ? got->message() : "no answer");
  EXPECT_EQ(**got, 42);

  // On the main thread itself the work runs at once; an exception becomes the error.
  auto inline_value = app->main_thread().call([] { return std::string("here"); });
  ASSERT_TRUE(inline_value);
  EXPECT_EQ(*inline_value, "here");
  auto thrown = app->main_thread().call([]() -> int { throw std::runtime_error("boom"); });
  ASSERT_FALSE(thrown);
  EXPECT_NE(thrown.message().find("boom"), std::string::npos) << thrown.message();
}

TEST(MainGate, NothingWaitsOnALoopThatHasEnded) {
  auto [fake, app] = make_app();
  fake->return_when_idle(true);
  EXPECT_EQ(app->run(), 0);

  // Each of these waited for ever before: the loop that would run them is gone.
  std::optional<base::Result<shell::WindowPtr>> created;
  std::optional<base::Result<void>> called;
  bool posted = true;
  std::thread worker([&, a = app.get()] {
    shell::WindowConfig config;
    config.label = "late";
    created = a->create_window(config);
    called = a->main_thread().call([] {});
    posted = a->main_thread().post([] {});
  });
  worker.join();
  ASSERT_TRUE(created && called);
  ASSERT_FALSE(*created);
  EXPECT_NE(created->message().find(MainGate::kLoopEndedText), std::string::npos) << created->message();
  ASSERT_FALSE(*called);
  EXPECT_EQ(called->message(), MainGate::kLoopEndedText);
  EXPECT_FALSE(posted);
  EXPECT_EQ(fake->pump(), 0u) << "work was queued for a loop that has ended";
}

TEST(MainGate, AWaitingCallIsReleasedWhenTheLoopEndsAndOtherwiseTimesOut) {
  auto [fake, app] = make_app();
  MainGate& gate = app->main_thread();

  // Nobody turns the loop: the call gives up after its own time limit.
  std::optional<base::Result<void>> slow;
  std::thread(([&] { slow = gate.call([] {}, 20ms); })).join();
  ASSERT_TRUE(slow);
  ASSERT_FALSE(*slow);
  EXPECT_EQ(slow->message(), MainGate::kNoAnswerText);

  // A call waiting with a long limit is let go as soon as the loop ends.
  std::atomic<bool> waiting{false};
  std::optional<base::Result<void>> released;
  std::thread worker([&] {
    waiting = true;
    released = gate.call([] {}, 1h);
  });
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_for(10ms);  // let it block; the outcome is the same either way
  gate.end();
  worker.join();
  ASSERT_TRUE(released);
  ASSERT_FALSE(*released);
  EXPECT_EQ(released->message(), MainGate::kLoopEndedText);
}

// ---- going away ----

TEST(Shutdown, WorkQueuedBeforeQuittingStillRuns) {
  // Two blocking threads and twelve jobs: most are still queued when the application goes away
  // (saves sent right before exit_app).
  auto [fake, app] = make_app({.workers = 2, .blocking_threads = 2});
  std::atomic<int> done{0};
  for (int i = 0; i < 12; ++i) {
    asio::post(app->runtime().blocking_executor(), [&done] {
      std::this_thread::sleep_for(5ms);
      ++done;
    });
  }
  app->exit(0);
  app.reset();
  EXPECT_EQ(done.load(), 12);
}

TEST(Shutdown, APagesCallMadeJustBeforeQuittingFinishes) {
  // A task that has not even started when the application goes away, as a file write does
  // when the page sends it right before exit_app: it runs, and so does the job it hands on.
  auto [fake, app] = make_app();
  std::atomic<bool> written{false};
  app->runtime().spawn(
      [](App* a, std::atomic<bool>* written) -> Task<void> {
        auto job = [written] {
          std::this_thread::sleep_for(20ms);
          *written = true;
        };
        (void)co_await a->runtime().run_blocking(job);
      }(app.get(), &written),
      shell::Runtime::AtShutdown::finish);
  app->exit(0);
  app.reset();
  EXPECT_TRUE(written);
}

TEST(Shutdown, QueuedWorkGetsABoundedTime) {
  auto [fake, app] = make_app({.workers = 1, .blocking_threads = 1, .drain = 50ms});
  std::atomic<bool> long_started{false}, long_done{false}, queued_ran{false};
  asio::post(app->runtime().blocking_executor(), [&] {
    long_started = true;
    std::this_thread::sleep_for(500ms);
    long_done = true;
  });
  asio::post(app->runtime().blocking_executor(), [&] { queued_ran = true; });
  while (!long_started) std::this_thread::yield();
  app.reset();
  // The running job was waited for; the one still queued when the time was up was dropped.
  EXPECT_TRUE(long_done);
  EXPECT_FALSE(queued_ran);
}

TEST(Shutdown, TasksAreAbortedAndTheirFramesGoBeforeWhatTheyUse) {
  // The frame of a task that never ends holds a raw listener id and unlistens in its destructor,
  // as a capture's stop listener does; it also holds a subscription. Under AddressSanitizer a
  // frame destroyed after the listener map is a use after free.
  auto [fake, app] = make_app();
  struct Guard {
    App* app;
    App::ListenerId id;
    ~Guard() { app->unlisten(id); }
  };
  std::atomic<int> started{0};
  std::atomic<int> aborted{0};
  for (int i = 0; i < 3; ++i) {
    app->runtime().spawn([](App* a, std::atomic<int>* started, std::atomic<int>* aborted) -> Task<void> {
      Guard guard{a, a->listen("stop", [](const base::Json&) {})};
      auto sub = a->subscribe("stop", [](const base::Json&) {});
      ++*started;
      try {
        co_await shell::Runtime::sleep(1h);
      } catch (const std::system_error&) {
        ++*aborted;
        throw;
      }
    }(app.get(), &started, &aborted));
  }
  while (started < 3) std::this_thread::yield();
  app.reset();
  EXPECT_EQ(aborted.load(), 3);
}

TEST(Shutdown, ASubscriptionOutlivingTheAppIsHarmless) {
  shell::Subscription kept;
  {
    auto [fake, app] = make_app();
    int heard = 0;
    kept = app->subscribe("ping", [&](const base::Json&) { ++heard; });
    app->emit("ping", nullptr);
    EXPECT_EQ(heard, 1);
    shell::Subscription moved = std::move(kept);
    EXPECT_FALSE(kept.active());
    kept = std::move(moved);
    app->emit("ping", nullptr);
    EXPECT_EQ(heard, 2);
  }
  EXPECT_TRUE(kept.active());
  kept.reset();  // the app is gone: nothing to unlisten from
  EXPECT_FALSE(kept.active());
}

}  // namespace
