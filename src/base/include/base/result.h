#pragma once
// Result<T>: the value of an operation or an error text with context.
// Normal failures travel as Results; exceptions are for bugs only.
#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace base {

struct Error {
  std::string message;
};

// Builds an Error from any string-like value: `return base::err("Failed to open: ", why);`
template <class... Parts>
Error err(Parts&&... parts) {
  std::string text;
  (text.append(std::string_view(std::forward<Parts>(parts))), ...);
  return Error{std::move(text)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor): ergonomic returns
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }
  const std::string& message() const { return error().message; }

  // Prefixes the error text: "context: cause".
  Result context(std::string_view what) && {
    if (ok()) return std::move(*this);
    return Error{std::string(what) + ": " + error().message};
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(!ok());
    return *error_;
  }
  const std::string& message() const { return error().message; }
  Result context(std::string_view what) && {
    if (ok()) return {};
    return Error{std::string(what) + ": " + error_->message};
  }

 private:
  std::optional<Error> error_;
};

inline Result<void> ok() { return {}; }

}  // namespace base

// Propagates an error out of a function returning a Result: BASE_TRY(x, parse(text));
#define BASE_CONCAT_INNER(a, b) a##b
#define BASE_CONCAT(a, b) BASE_CONCAT_INNER(a, b)
#define BASE_TRY(lhs, expr)                                                               \
  auto BASE_CONCAT(base_try_, __LINE__) = (expr);                                         \
  if (!BASE_CONCAT(base_try_, __LINE__)) return BASE_CONCAT(base_try_, __LINE__).error(); \
  lhs = std::move(BASE_CONCAT(base_try_, __LINE__)).value()
#define BASE_TRY_VOID(expr)                       \
  do {                                            \
    auto base_try_v_ = (expr);                    \
    if (!base_try_v_) return base_try_v_.error(); \
  } while (0)
