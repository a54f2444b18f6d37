#pragma once
// The asynchronous run time: a worker pool for tasks (C++20 coroutines on asio), a separate
// blocking pool for work that may block (device enumeration, screen grabs, file parsing),
// timers, "wait on the first of several" (asio's awaitable operators `||`), and task handles
// that a stop can wait on for a bounded time and then abort.
#include <base/result.h>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace shell {

template <class T = void>
using Task = asio::awaitable<T>;

class Runtime;

// Shared completion state of one spawned task. Safe to use from any thread.
class TaskHandle {
 public:
  TaskHandle() = default;
  bool valid() const { return static_cast<bool>(state_); }
  bool is_finished() const;
  // Asks the task to end at its next suspension point (it sees asio::error::operation_aborted).
  void abort() const;
  // Waits until the task finished or `timeout` passed; true when it finished.
  Task<bool> wait_for(std::chrono::milliseconds timeout) const;
  // Blocking variant for threads that are not tasks (tests, shutdown).
  bool wait_blocking(std::chrono::milliseconds timeout) const;
  // An id unique within the process, so a task can tell whether a slot still holds its own handle.
  std::uint64_t id() const;

  struct State;

 private:
  friend class Runtime;
  explicit TaskHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

class Runtime {
 public:
  Runtime(unsigned workers, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return workers_.get_executor(); }
  asio::any_io_executor blocking_executor() { return blocking_.get_executor(); }

  // What shutdown() does with a task that is still running.
  enum class AtShutdown {
    abort,   // background work (a capture loop, a watcher): aborted at once
    finish,  // a page's call (a file write, say): gets the drain time to finish first
  };
  // Starts a task on the worker pool. An exception escaping the task is logged, never rethrown.
  TaskHandle spawn(Task<void> task, AtShutdown at_shutdown = AtShutdown::abort);

  // Runs `fn` on the blocking pool and resumes the caller on the worker pool with what it
  // returned. The outer Result fails only when the job itself failed: an exception escaped it
  // (the error is the exception's text). A job returning a Result of its own thus comes back
  // as Result<Result<T>>, so the caller can word the two failures apart.
  //   auto listed = co_await runtime.run_blocking(std::move(job));
  //   if (!listed) ... listed.message()      // the job threw
  //   if (!*listed) ... listed->message()    // the job's own error
  template <class F>
  Task<base::Result<std::invoke_result_t<F>>> run_blocking(F fn);

  // Sleeps on the worker pool's timers.
  static Task<void> sleep(std::chrono::steady_clock::duration d);

  // Ends the run time in one order, within `drain` in all: the tasks spawned with
  // AtShutdown::finish get to finish (a write a page sent just before quitting still lands);
  // then every task still running is aborted (it sees operation_aborted at its next suspension
  // point) and the work already queued on both pools runs out; then both pools stop and their
  // threads are joined. A job that is running when the time is up is waited for; queued work
  // that did not get to run is dropped. Returns false when the time ran out. Later calls do
  // nothing.
  bool shutdown(std::chrono::milliseconds drain = kDefaultDrain);
  static constexpr std::chrono::milliseconds kDefaultDrain{5000};

  // Gives the heap's free pages back to the system a little later, on the blocking pool. After
  // a large call, what it freed lies spread over the allocator's arenas, which keep it; one trim
  // (malloc_trim) returns it. Calls while a trim is pending join it, so a burst of large calls
  // costs one trim per `kTrimDelay`. `set_trimmer` replaces the trim itself (tests).
  void trim_memory_soon();
  void set_trimmer(std::function<void()> trim, std::chrono::milliseconds delay);
  static constexpr std::chrono::milliseconds kTrimDelay{2000};

 private:
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
  std::mutex tasks_mu_;
  std::vector<std::weak_ptr<TaskHandle::State>> tasks_;  // the tasks shutdown() must abort
  std::once_flag shut_down_;
  bool drained_ = true;
  std::atomic<bool> trim_pending_{false};
  std::function<void()> trimmer_;
  std::chrono::milliseconds trim_delay_ = kTrimDelay;
};

namespace detail {
// The job lives in this coroutine's frame as a parameter. (Passing a capturing lambda
// temporary inside the co_await expression makes GCC 12 destroy the captures twice.) The
// optional is there because a spawned awaitable's value must be default-constructible.
template <class F>
Task<std::optional<base::Result<std::invoke_result_t<F>>>> run_job(F fn) {
  using R = std::invoke_result_t<F>;
  try {
    if constexpr (std::is_void_v<R>) {
      fn();
      co_return base::Result<void>{};
    } else {
      co_return base::Result<R>(fn());
    }
  } catch (const std::exception& e) {
    co_return base::Result<R>(base::Error{e.what()});
  } catch (...) {
    co_return base::Result<R>(base::Error{"the blocking job failed"});
  }
}
}  // namespace detail

// GCC 12 destroys an aggregate temporary with a non-trivial destructor (a lambda capturing a
// string or a shared pointer, a braced struct) twice when it is created inside a co_await
// expression. Name such callables before awaiting:
//   auto job = [path, token] { ... };
//   auto r = co_await runtime.run_blocking(std::move(job));
// Lambdas that capture only references or trivially destructible values are safe inline.
template <class F>
Task<base::Result<std::invoke_result_t<F>>> Runtime::run_blocking(F fn) {
  auto job = asio::co_spawn(blocking_.get_executor(), detail::run_job<F>(std::move(fn)), asio::use_awaitable);
  auto out = co_await std::move(job);
  co_return std::move(*out);
}

}  // namespace shell
