#pragma once
// Where a plugin's work runs: calls that may block go to the run time's blocking pool, native UI
// calls to the main thread.
#include <base/result.h>
#include <shell/app.h>

#include <functional>
#include <type_traits>

namespace plugins {

// Runs `fn`, which returns a base::Result, on the blocking pool and resumes with that Result; a
// job that throws gives an error carrying the exception's text. Name the callable before
// awaiting (see shell/runtime.h).
template <class F>
shell::Task<std::invoke_result_t<F&>> on_blocking_pool(shell::App& app, F fn) {
  auto out = co_await app.runtime().run_blocking(std::move(fn));
  if (!out) co_return out.error();
  co_return std::move(*out);
}

// Runs `fn` on the main thread (at once when already there). Once the main loop has ended the
// work is dropped, and whatever reply it held rejects on its own.
inline void on_main_thread(shell::App& app, std::function<void()> fn) { app.main_thread().post(std::move(fn)); }

}  // namespace plugins
