#pragma once
// Where a plugin's work runs: calls that may block go to the run time's blocking pool (resuming
// with their Result; a job that throws gives an error rather than ending the task), native UI
// calls to the main thread.
#include <base/result.h>
#include <shell/app.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace plugins {

namespace detail {
template <class F>
struct Guarded {
  F fn;
  // The pool hands back a default-constructible value, hence the optional.
  std::optional<std::invoke_result_t<F&>> operator()() {
    try {
      return fn();
    } catch (const std::exception& e) {
      return std::invoke_result_t<F&>(base::Error{e.what()});
    }
  }
};
}  // namespace detail

// `fn` returns a base::Result. Name the callable before awaiting (see shell/runtime.h).
template <class F>
shell::Task<std::invoke_result_t<F&>> on_blocking_pool(shell::App& app, F fn) {
  detail::Guarded<F> job{std::move(fn)};
  auto out = co_await app.runtime().blocking(std::move(job));
  co_return std::move(*out);
}

// Runs `fn` on the main thread (at once when already there).
inline void on_main_thread(shell::App& app, std::function<void()> fn) {
  if (app.on_main_thread()) fn();
  else app.run_on_main(std::move(fn));
}

}  // namespace plugins
