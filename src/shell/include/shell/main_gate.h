#pragma once
// The one way onto the main thread. Native window, web-view and X11 calls belong to the main
// loop; other threads hand their work to this gate. The rules, the same for every caller:
// - On the main thread, work runs at once (the loop may be running, starting or over).
// - From another thread, `post` queues the work behind what is already queued, and `call`
//   queues it and waits for its value, at most `wait` (default 10 s): a worker never hangs on a
//   loop that stopped turning.
// - Once the loop has ended (`end()`), nothing is queued any more: `post` drops the work and
//   returns false, `call` fails at once with kLoopEndedText, and calls already waiting are
//   released with that text instead of running out their time.
// Code the main thread itself waits on must not `call` (it would wait out the time limit).
#include <base/result.h>
#include <shell/backend.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace shell {

namespace detail {
template <class T>
struct gate_result {
  using type = base::Result<T>;
};
template <class T>
struct gate_result<base::Result<T>> {
  using type = base::Result<T>;
};
}  // namespace detail

// What MainGate::call gives back for `fn`: fn's own Result, or its value (void included) as a
// Result; either way an error when the gate could not run it.
template <class F>
using GateResult = typename detail::gate_result<std::invoke_result_t<F&>>::type;

class MainGate {
 public:
  static constexpr std::chrono::milliseconds kDefaultWait{10'000};
  static constexpr std::string_view kLoopEndedText = "the main loop has ended";
  static constexpr std::string_view kNoAnswerText = "the main thread did not answer";

  explicit MainGate(Backend& backend) : backend_(backend), shared_(std::make_shared<Shared>()) {}
  MainGate(const MainGate&) = delete;
  MainGate& operator=(const MainGate&) = delete;

  bool on_main_thread() const { return backend_.on_main_thread(); }
  bool ended() const {
    std::lock_guard lock(shared_->mu);
    return shared_->ended;
  }

  // Runs `fn` on the main thread without waiting for it. False when it was dropped because the
  // loop has ended.
  bool post(std::function<void()> fn) {
    if (on_main_thread()) {
      fn();
      return true;
    }
    if (ended()) return false;
    backend_.post_main(std::move(fn));
    return true;
  }

  // Runs `fn` on the main thread and gives back its value. An exception escaping `fn` becomes
  // the error.
  template <class F>
  GateResult<F> call(F fn, std::chrono::milliseconds wait = kDefaultWait) {
    if (on_main_thread()) return run_guarded(fn);
    auto slot = std::make_shared<std::optional<GateResult<F>>>();
    auto shared = shared_;
    auto job = std::make_shared<F>(std::move(fn));
    const bool queued = post([slot, shared, job] {
      GateResult<F> out = run_guarded(*job);
      {
        std::lock_guard lock(shared->mu);
        slot->emplace(std::move(out));
      }
      shared->cv.notify_all();
    });
    if (!queued) return base::Error{std::string(kLoopEndedText)};
    std::unique_lock lock(shared->mu);
    const bool settled = shared->cv.wait_for(lock, wait, [&] { return slot->has_value() || shared->ended; });
    if (slot->has_value()) return std::move(**slot);
    if (!settled) return base::Error{std::string(kNoAnswerText)};
    return base::Error{std::string(kLoopEndedText)};
  }

  // The loop is over (or the application is going away): see the rules above.
  void end() {
    {
      std::lock_guard lock(shared_->mu);
      shared_->ended = true;
    }
    shared_->cv.notify_all();
  }

 private:
  // Outlives the gate: queued work may finish after the application is gone.
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool ended = false;
  };

  template <class F>
  static GateResult<F> run_guarded(F& fn) {
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        fn();
        return {};
      } else {
        return fn();
      }
    } catch (const std::exception& e) {
      return base::Error{std::string("the main-thread call failed: ") + e.what()};
    } catch (...) {
      return base::Error{std::string("the main-thread call failed")};
    }
  }

  Backend& backend_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace shell
