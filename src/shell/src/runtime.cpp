#include <shell/runtime.h>

#include <base/log.h>

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/redirect_error.hpp>

#include <malloc.h>

#include <condition_variable>
#include <thread>
#include <vector>

namespace shell {

namespace {
constexpr std::string_view kModule = "shell::runtime";
std::atomic<std::uint64_t> next_task_id{1};
using DoneChannel = asio::experimental::concurrent_channel<
    void(std::error_code, bool)>;  // a one-argument signature trips an asio 1.22 ambiguity
}  // namespace

struct TaskHandle::State {
  explicit State(asio::any_io_executor ex) : strand(std::move(ex)) {}

  std::uint64_t id = next_task_id.fetch_add(1);
  // Each task runs on its own strand, so its cancellation signal and timers are only ever
  // touched from one thread at a time.
  asio::cancellation_signal signal;

  mutable std::mutex mu;
  // For abort() only, and only while the task runs: a handle may be dropped after the run time
  // is gone, and a strand must not outlive its pool. Guarded by `mu`.
  std::optional<asio::any_io_executor> strand;
  bool finish_at_shutdown = false;
  std::condition_variable cv;
  bool finished = false;
  std::vector<std::weak_ptr<DoneChannel>> waiters;

  void finish() {
    std::vector<std::weak_ptr<DoneChannel>> wake;
    std::optional<asio::any_io_executor> done_with;
    {
      std::lock_guard lock(mu);
      finished = true;
      wake.swap(waiters);
      done_with.swap(strand);
    }
    cv.notify_all();
    for (auto& w : wake) {
      if (auto ch = w.lock()) ch->try_send(std::error_code{}, true);
    }
  }
};

bool TaskHandle::is_finished() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mu);
  return state_->finished;
}

void TaskHandle::abort() const {
  if (!state_) return;
  std::lock_guard lock(state_->mu);
  if (state_->finished || !state_->strand) return;
  asio::post(*state_->strand, [s = state_] {
    {
      std::lock_guard lock(s->mu);
      if (s->finished) return;
    }
    s->signal.emit(asio::cancellation_type::terminal);
  });
}

Task<bool> TaskHandle::wait_for(std::chrono::milliseconds timeout) const {
  using namespace asio::experimental::awaitable_operators;
  if (!state_) co_return true;
  auto ex = co_await asio::this_coro::executor;
  auto done = std::make_shared<DoneChannel>(ex, 1);
  {
    std::lock_guard lock(state_->mu);
    if (state_->finished) co_return true;
    state_->waiters.push_back(done);
  }
  asio::steady_timer timer(ex, timeout);
  std::error_code ec1, ec2;
  co_await (done->async_receive(asio::redirect_error(asio::use_awaitable, ec1)) ||
            timer.async_wait(asio::redirect_error(asio::use_awaitable, ec2)));
  co_return is_finished();
}

bool TaskHandle::wait_blocking(std::chrono::milliseconds timeout) const {
  if (!state_) return true;
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->finished; });
}

std::uint64_t TaskHandle::id() const { return state_ ? state_->id : 0; }

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : workers_(workers ? workers : 1),
      blocking_(blocking_threads ? blocking_threads : 1),
      trimmer_([] { malloc_trim(0); }) {}

void Runtime::set_trimmer(std::function<void()> trim, std::chrono::milliseconds delay) {
  trimmer_ = std::move(trim);
  trim_delay_ = delay;
}

void Runtime::trim_memory_soon() {
  if (trim_pending_.exchange(true)) return;
  spawn([](Runtime* rt) -> Task<void> {
    co_await sleep(rt->trim_delay_);
    // Cleared first: a large call freed while the trim runs asks for the next one.
    rt->trim_pending_ = false;
    auto trim = [rt] { rt->trimmer_(); };
    (void)co_await rt->run_blocking(trim);
  }(this));
}

Runtime::~Runtime() {
  shutdown();
  // Handles of tasks that never finished may outlive the pools: let go of their strands while
  // the pools are still here.
  std::lock_guard lock(tasks_mu_);
  for (auto& w : tasks_) {
    if (auto s = w.lock()) {
      std::optional<asio::any_io_executor> gone;
      std::lock_guard state_lock(s->mu);
      gone.swap(s->strand);
    }
  }
}

TaskHandle Runtime::spawn(Task<void> task, AtShutdown at_shutdown) {
  auto strand = asio::make_strand(workers_.get_executor());
  auto state = std::make_shared<TaskHandle::State>(strand);
  state->finish_at_shutdown = at_shutdown == AtShutdown::finish;
  {
    std::lock_guard lock(tasks_mu_);
    // Forget the tasks that are over now and then, so the list stays as long as the live ones.
    if (tasks_.size() >= 64 && tasks_.size() % 64 == 0) {
      std::erase_if(tasks_, [](const std::weak_ptr<TaskHandle::State>& w) {
        auto s = w.lock();
        return !s || TaskHandle(s).is_finished();
      });
    }
    tasks_.push_back(state);
  }
  asio::co_spawn(strand, std::move(task),
                 asio::bind_cancellation_slot(state->signal.slot(), [state](std::exception_ptr e) {
                   if (e) {
                     try {
                       std::rethrow_exception(e);
                     } catch (const std::system_error& err) {
                       if (err.code() == asio::error::operation_aborted) {
                         base::log::debug(kModule, "task aborted", {{"task", state->id}});
                       } else {
                         base::log::error(kModule, "task failed", {{"task", state->id}, {"error", err.what()}});
                       }
                     } catch (const std::exception& err) {
                       base::log::error(kModule, "task failed", {{"task", state->id}, {"error", err.what()}});
                     } catch (...) {
                       base::log::error(kModule, "task failed", {{"task", state->id}, {"error", "unknown exception"}});
                     }
                   }
                   state->finish();
                 }));
  return TaskHandle(state);
}

Task<void> Runtime::sleep(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

bool Runtime::shutdown(std::chrono::milliseconds drain) {
  std::call_once(shut_down_, [&] {
    const auto deadline = std::chrono::steady_clock::now() + drain;
    std::vector<std::weak_ptr<TaskHandle::State>> tasks;
    {
      std::lock_guard lock(tasks_mu_);
      tasks = tasks_;
    }
    // The pages' own calls first: each may still need the background tasks it talks to.
    bool calls_done = true;
    for (auto& w : tasks) {
      auto s = w.lock();
      if (!s || !s->finish_at_shutdown) continue;
      std::unique_lock lock(s->mu);
      calls_done = s->cv.wait_until(lock, deadline, [&] { return s->finished; }) && calls_done;
    }
    for (auto& w : tasks) {
      if (auto s = w.lock()) TaskHandle(s).abort();
    }
    // join() without stop() returns once the pool has run out of work. It has no time limit,
    // so it runs on a thread of its own while this one waits for at most `drain`.
    struct Drain {
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
    };
    auto state = std::make_shared<Drain>();
    std::thread drainer([this, state] {
      workers_.join();
      blocking_.join();
      {
        std::lock_guard lock(state->mu);
        state->done = true;
      }
      state->cv.notify_all();
    });
    {
      // Aborted tasks get a moment to unwind even when the calls used up the time.
      const auto until = std::max(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
      std::unique_lock lock(state->mu);
      drained_ = state->cv.wait_until(lock, until, [&] { return state->done; }) && calls_done;
    }
    if (!drained_) {
      base::log::warn(kModule, "queued work did not finish in time; dropping the rest",
                      {{"waited_ms", static_cast<std::int64_t>(drain.count())}});
      workers_.stop();
      blocking_.stop();
    }
    // After stop() the pools' threads end as soon as the jobs they are running return.
    drainer.join();
  });
  return drained_;
}

}  // namespace shell
