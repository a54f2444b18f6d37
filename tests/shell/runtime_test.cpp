/*
 * Exercises the task runtime with real threads and short timers: aborting and waiting for tasks,
 * handing blocking jobs to a second pool and getting their results back, and merging memory trim
 * requests. Tasks write what they saw into atomics or plain locals of the test, and the test reads
 * these after waiting on the task's handle. Starting values such as -1 mark a step that never ran.
 */
#include <shell/runtime.h>

#include <gtest/gtest.h>

#include <asio/redirect_error.hpp>

#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using shell::Runtime;
using shell::Task;

// The runtime is shut down after the test body has returned, when the body's locals are already
// gone. A task that holds pointers to them must therefore have ended before the body does, which
// is why the tests wait on their handles.
struct RuntimeFixture : testing::Test {
  Runtime rt{2, 2};
  void TearDown() override { rt.shutdown(); }
};

TEST_F(RuntimeFixture, AbortEndsATaskAtItsNextSuspension) {
  std::atomic<int> laps{0};
  std::atomic<bool> saw_abort{false};
  // Catches nothing: the abort surfaces as operation_aborted out of the sleep.
  auto looping = rt.spawn([](std::atomic<int>* laps) -> Task<void> {
    for (;;) {
      co_await Runtime::sleep(2ms);
      ++*laps;
    }
  }(&laps));
  // Waits on one long timer and sees the abort as an error code.
  auto sleeping = rt.spawn([](std::atomic<bool>* saw) -> Task<void> {
    asio::steady_timer t(co_await asio::this_coro::executor, 1h);
    std::error_code ec;
    co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    *saw = ec == asio::error::operation_aborted;
  }(&saw_abort));
  while (laps < 3) std::this_thread::sleep_for(1ms);
  // Both tasks are shown to be alive first, so that their end can only come from the abort. The 20
  // ms wait returns false because the sleeper still has most of its hour left.
  EXPECT_FALSE(looping.is_finished());
  EXPECT_FALSE(sleeping.wait_blocking(20ms));
  looping.abort();
  sleeping.abort();
  EXPECT_TRUE(looping.wait_blocking(5s));
  EXPECT_TRUE(sleeping.wait_blocking(5s));
  EXPECT_TRUE(saw_abort);
  const int after = laps;
  // Time for about five more laps of 2 ms, if the loop were still turning.
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(laps, after) << "an aborted task went on running";
  looping.abort();  // aborting a finished task is harmless
}

TEST_F(RuntimeFixture, AbortBeforeTheTaskFirstRuns) {
  std::atomic<bool> ran_past_sleep{false};
  auto h = rt.spawn([](std::atomic<bool>* ran) -> Task<void> {
    co_await Runtime::sleep(1h);
    *ran = true;
  }(&ran_past_sleep));
  // The abort may arrive before the task has reached its first co_await, or even before it has
  // started. It must not get lost: otherwise the task would sleep for its hour and the wait below
  // would time out.
  h.abort();
  EXPECT_TRUE(h.wait_blocking(5s));
  EXPECT_FALSE(ran_past_sleep);
}

TEST_F(RuntimeFixture, WaitForTimesOutThenAbortEndsTheTask) {
  auto forever = rt.spawn([]() -> Task<void> { co_await Runtime::sleep(1h); }());
  std::atomic<int> first{-1}, second{-1};
  // The handle is passed by value, and the copy refers to the same task: aborting through h is
  // what finishes forever. The two waits store false as 0 when the 30 ms run out and true as 1
  // once the task has ended.
  auto supervisor = rt.spawn([](shell::TaskHandle h, std::atomic<int>* first, std::atomic<int>* second) -> Task<void> {
    *first = co_await h.wait_for(30ms);
    h.abort();
    *second = co_await h.wait_for(5s);
  }(forever, &first, &second));
  ASSERT_TRUE(supervisor.wait_blocking(10s));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(forever.is_finished());
}

TEST_F(RuntimeFixture, WaitForReturnsAsSoonAsTheTaskEnds) {
  auto quick = rt.spawn([]() -> Task<void> { co_await Runtime::sleep(20ms); }());
  std::atomic<int> result{-1};
  std::atomic<long> waited_ms{0};
  auto waiter = rt.spawn([](shell::TaskHandle h, std::atomic<int>* result, std::atomic<long>* waited) -> Task<void> {
    const auto start = std::chrono::steady_clock::now();
    *result = co_await h.wait_for(1h);
    *waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }(quick, &result, &waited_ms));
  // Bounded by the test's own patience, not by the hour the waiter asked for.
  ASSERT_TRUE(waiter.wait_blocking(10s));
  EXPECT_EQ(result, 1);
  EXPECT_LT(waited_ms, 10000);
  // A finished task answers at once.
  std::atomic<int> again{-1};
  // quick is long finished here, so even a wait of 0 ms must say 1 and not report a timeout.
  auto h2 = rt.spawn(
      [](shell::TaskHandle h, std::atomic<int>* r) -> Task<void> { *r = co_await h.wait_for(0ms); }(quick, &again));
  ASSERT_TRUE(h2.wait_blocking(5s));
  EXPECT_EQ(again, 1);
}

TEST_F(RuntimeFixture, BlockingRunsOffTheWorkerPoolAndResumesOnIt) {
  std::atomic<int> in_blocking_pool{-1}, in_worker_pool_during{-1}, resumed_on_workers{-1}, value{0};
  auto h = rt.spawn([](Runtime* rt, std::atomic<int>* a, std::atomic<int>* b, std::atomic<int>* c,
                       std::atomic<int>* v) -> Task<void> {
    // The job runs on a thread of the blocking pool, and the code after co_await must be back on a
    // worker. The flags are the thread pool executors' own answers, 1 for yes and 0 for no. target
    // gives a null pointer if the executor holds another type, so these lines depend on both pools
    // being asio::thread_pool.
    auto got = co_await rt->run_blocking([rt, a, b] {
      *a = rt->blocking_executor().target<asio::thread_pool::executor_type>()->running_in_this_thread();
      *b = rt->executor().target<asio::thread_pool::executor_type>()->running_in_this_thread();
      return 41;
    });
    *v = got ? *got + 1 : -1;
    *c = rt->executor().target<asio::thread_pool::executor_type>()->running_in_this_thread();
    auto nothing = co_await rt->run_blocking([] {});  // void results work too
    // Overwrites the 42 made from 41 + 1, so one check on value covers both calls.
    if (!nothing) *v = -2;
  }(&rt, &in_blocking_pool, &in_worker_pool_during, &resumed_on_workers, &value));
  ASSERT_TRUE(h.wait_blocking(5s));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(in_blocking_pool, 1);
  EXPECT_EQ(in_worker_pool_during, 0);
  EXPECT_EQ(resumed_on_workers, 1);
}

TEST_F(RuntimeFixture, BlockingKeepsOwnedCapturesAliveExactlyOnce) {
  // Captures with destructors (heap strings, shared pointers) must be destroyed once, after the
  // call; a double destruction shows up as a use count below zero or a crash in free().
  auto token = std::make_shared<int>(7);
  std::string got;
  auto h = rt.spawn([](Runtime* rt, std::shared_ptr<int> token, std::string* got) -> Task<void> {
    // 200 characters are too long for the string's internal buffer, so the text sits on the heap
    // and a double free would show.
    std::string path(200, 'p');
    // Copies path, because the second job below moves from it.
    auto join = [path, token] { return path + ":" + std::to_string(*token); };
    auto text = co_await rt->run_blocking(std::move(join));
    *got = text ? *text : "";
    auto touch = [path = std::move(path), token] { (void)path.size(); };
    (void)co_await rt->run_blocking(std::move(touch));
  }(&rt, token, &got));
  ASSERT_TRUE(h.wait_blocking(5s));
  EXPECT_EQ(got, std::string(200, 'p') + ":7");
  // The coroutine's parameter and both jobs held copies of the token. With all of them destroyed
  // once, only the test's own pointer is left.
  EXPECT_EQ(token.use_count(), 1);
}

// The results are nested: the outer one tells whether the job ran without throwing, the inner one
// is what the job returned. Hence failed && !*failed for a job that ran and reported an error, and
// **fine to reach the 5.
TEST_F(RuntimeFixture, BlockingJobFailuresComeBackAsResults) {
  // A job that throws fails the outer Result with its text; a job's own Result comes back
  // inside, so the caller can tell the two apart.
  struct Seen {
    std::string thrown;
    std::string own_error;
    int own_value = 0;
  } seen;
  auto h = rt.spawn([](Runtime* rt, Seen* seen) -> Task<void> {
    auto threw = co_await rt->run_blocking([]() -> int { throw std::runtime_error("device vanished"); });
    seen->thrown = threw ? "no error" : threw.message();
    auto failed = co_await rt->run_blocking([]() -> base::Result<int> { return base::err("no such device"); });
    if (failed && !*failed) seen->own_error = failed->message();
    auto fine = co_await rt->run_blocking([]() -> base::Result<int> { return 5; });
    if (fine && *fine) seen->own_value = **fine;
  }(&rt, &seen));
  ASSERT_TRUE(h.wait_blocking(5s));
  EXPECT_EQ(seen.thrown, "device vanished");
  EXPECT_EQ(seen.own_error, "no such device");
  EXPECT_EQ(seen.own_value, 5);
}

TEST_F(RuntimeFixture, EscapedExceptionIsLoggedAndTheTaskEnds) {
  // Capturing starts before the task does, and the output is read only after the task has ended,
  // so the log line cannot be missed.
  testing::internal::CaptureStdout();
  auto h = rt.spawn([]() -> Task<void> {
    co_await Runtime::sleep(1ms);
    throw std::runtime_error("device vanished");
  }());
  ASSERT_TRUE(h.wait_blocking(5s));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("task failed"), std::string::npos) << out;
  EXPECT_NE(out.find("device vanished"), std::string::npos) << out;
}

TEST_F(RuntimeFixture, HandleIdsAreUnique) {
  std::set<std::uint64_t> ids;
  std::vector<shell::TaskHandle> handles;
  for (int i = 0; i < 50; ++i) handles.push_back(rt.spawn([]() -> Task<void> { co_return; }()));
  for (auto& h : handles) {
    EXPECT_TRUE(h.wait_blocking(5s));
    ids.insert(h.id());
  }
  EXPECT_EQ(ids.size(), handles.size());
  EXPECT_EQ(ids.count(0), 0u);
  // A handle that belongs to no task is not valid but counts as finished, so code that polls it
  // does not wait for ever.
  shell::TaskHandle empty;
  EXPECT_FALSE(empty.valid());
  EXPECT_TRUE(empty.is_finished());
}

TEST_F(RuntimeFixture, FirstOfSeveralCancelsTheOther) {
  using namespace asio::experimental::awaitable_operators;
  std::atomic<int> winner{-1};
  auto h = rt.spawn([](std::atomic<int>* winner) -> Task<void> {
    // The operator ends when one side completes, cancels the other and returns a variant. Its
    // index names the winner: 1 is the 5 ms sleep, while 0 would be the hour.
    auto r = co_await (Runtime::sleep(1h) || Runtime::sleep(5ms));
    *winner = static_cast<int>(r.index());
  }(&winner));
  ASSERT_TRUE(h.wait_blocking(5s));
  EXPECT_EQ(winner, 1);
}

}  // namespace

namespace {

TEST_F(RuntimeFixture, TrimRequestsInABurstShareOneTrim) {
  std::atomic<int> trims{0};
  std::atomic<bool> on_blocking_pool{false};
  rt.set_trimmer(
      [&] {
        ++trims;
        on_blocking_pool = rt.blocking_executor().target<asio::thread_pool::executor_type>()->running_in_this_thread();
      },
      20ms);
  for (int i = 0; i < 10; ++i) rt.trim_memory_soon();
  // Polls for up to 500 times 10 ms, so 5 seconds, and returns the actual count, which lets the
  // caller notice too many trims as well as too few.
  const auto wait_for = [&](int n) {
    for (int i = 0; i < 500 && trims < n; ++i) std::this_thread::sleep_for(10ms);
    return trims.load();
  };
  EXPECT_EQ(wait_for(1), 1);
  EXPECT_TRUE(on_blocking_pool) << "the trim runs on the blocking pool";
  // Five times the 20 ms delay, enough for a second trim from the same burst to show itself.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(trims.load(), 1) << "ten requests in one burst, one trim";
  // A request after the trim began gets a trim of its own.
  rt.trim_memory_soon();
  EXPECT_EQ(wait_for(2), 2);
}

}  // namespace
