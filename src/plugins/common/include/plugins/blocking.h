#pragma once
// Running a plugin's call that may block on the run time's blocking pool, and resuming with its
// Result. A job that throws gives an error rather than ending the task.
#include <base/result.h>
#include <shell/app.h>

#include <exception>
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

}  // namespace plugins
