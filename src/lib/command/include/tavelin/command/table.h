#pragma once
// The command table: each row declares its name, whether it runs on the main thread or as a
// task, and its typed arguments once. The table decodes arguments, builds the
// "invalid args `{}` for command `{}`: {}" text, runs the body and replies exactly once.
//
//   table.add_sync("set_window_size", arg<std::uint32_t>("width"), arg<std::uint32_t>("height"),
//                  [](CommandContext& c, std::uint32_t w, std::uint32_t h) -> base::Result<void> { ... });
//   table.add_async("start_mic_capture", opt<std::string>("deviceId"),
//                   [](CommandContext c, std::optional<std::string> id) -> shell::Task<base::Result<void>> { ... });
//
// Bodies return Result<Json> (the reply value) or Result<void> (replies null).
#include <base/json.h>
#include <base/result.h>
#include <shell/app.h>
#include <shell/invocation.h>
#include <shell/runtime.h>
#include <tavelin/command/wire.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace tavelin {

struct CommandContext {
  shell::App* app = nullptr;
  shell::WindowPtr window;  // the calling window (may be null in tests)
};

template <class T>
struct Arg {
  const char* key;
  using type = T;
};
template <class T>
Arg<T> arg(const char* key) {
  return {key};
}
template <class T>
Arg<std::optional<T>> opt(const char* key) {
  return {key};
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause);

namespace detail {
std::string missing_key_text(std::string_view key, std::string_view command);

template <class T, class J>
base::Result<T> read_arg_from(J& args, std::string_view command, const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end() || (is_optional_v<T> && it->is_null())) {
    if constexpr (is_optional_v<T>) {
      return T{};
    } else {
      return base::Error{missing_key_text(key, command)};
    }
  }
  auto r = [&] {
    if constexpr (std::is_const_v<J>) return read_wire<T>(*it);
    else return take_wire<T>(*it);
  }();
  if (!r) return base::Error{invalid_args_text(key, command, r.message())};
  return std::move(r).value();
}
}  // namespace detail

// Reads the argument `key` of `command` from `args` (the call's JSON object); errors carry the
// whole "invalid args" text. From a mutable object, strings, byte buffers and raw JSON values
// are moved out rather than copied.
template <class T>
base::Result<T> read_arg(Json& args, std::string_view command, const char* key) {
  return detail::read_arg_from<T, Json>(args, command, key);
}
template <class T>
base::Result<T> read_arg(const Json& args, std::string_view command, const char* key) {
  return detail::read_arg_from<T, const Json>(args, command, key);
}

// Reads the arguments of a call, left to right, stopping at the first error. `command` names
// the command in error texts (a plugin passes its own command name). Plugins read their
// arguments with this too, so every call reports argument errors the same way.
//   auto args = read_args(inv, command, arg<std::string>("db"), opt<Json>("values"));
//   if (!args) return inv.reply.reject(args.message());
//   auto& [db, values] = *args;
template <class... A>
base::Result<std::tuple<typename A::type...>> read_args(shell::Invocation& inv, std::string_view command,
                                                         const A&... specs);

namespace detail {
inline base::Result<Json> to_reply(base::Result<Json> r) { return r; }
inline base::Result<Json> to_reply(base::Result<void> r) {
  if (!r) return r.error();
  return Json(nullptr);
}

}  // namespace detail

template <class... A>
base::Result<std::tuple<typename A::type...>> read_args(shell::Invocation& inv, std::string_view command,
                                                         const A&... specs) {
  if constexpr (sizeof...(A) > 0) {
    if (!inv.has_json()) {
      const char* key = std::get<0>(std::forward_as_tuple(specs...)).key;
      return base::Error{invalid_args_text(key, command, std::string("command ").append(command).append(
                                                             " expected a value for key ").append(key).append(
                                                             " but the IPC call used a bytes payload"))};
    }
  }
  Json& args = std::get<Json>(inv.payload);
  std::optional<base::Error> first_error;
  [[maybe_unused]] auto read_one = [&](const auto& spec) {
    using T = typename std::decay_t<decltype(spec)>::type;
    if (first_error) return T{};
    auto r = read_arg<T>(args, command, spec.key);
    if (!r) {
      first_error = r.error();
      return T{};
    }
    return std::move(r).value();
  };
  // Braced initialisation evaluates left to right.
  std::tuple<typename A::type...> values{read_one(specs)...};
  if (first_error) return *first_error;
  return values;
}

class CommandTable {
 public:
  enum class Runs { main_thread, task };
  using Entry = std::function<void(shell::App&, shell::Invocation&)>;

  // Synchronous: fn(CommandContext&, args...) -> Result<Json> | Result<void>
  template <class... Rest>
  void add_sync(std::string name, Rest&&... rest) {
    add_sync_impl(std::move(name), std::forward_as_tuple(std::forward<Rest>(rest)...),
                  std::make_index_sequence<sizeof...(Rest) - 1>{});
  }
  // Asynchronous: fn(CommandContext, args...) -> shell::Task<Result<Json> | Result<void>>
  template <class... Rest>
  void add_async(std::string name, Rest&&... rest) {
    add_async_impl(std::move(name), std::forward_as_tuple(std::forward<Rest>(rest)...),
                   std::make_index_sequence<sizeof...(Rest) - 1>{});
  }

  // Returns false (and leaves `inv` untouched) for an unknown name.
  bool dispatch(shell::App& app, shell::Invocation& inv) const;
  bool contains(std::string_view name) const { return entries_.count(std::string(name)) != 0; }
  std::optional<Runs> runs(std::string_view name) const;
  std::vector<std::string> names() const;  // in registration order

 private:
  void insert(std::string name, Runs runs, Entry entry);

  template <class Tuple, std::size_t... I>
  void add_sync_impl(std::string name, Tuple&& t, std::index_sequence<I...>) {
    auto fn = std::get<sizeof...(I)>(t);
    auto specs = std::make_tuple(std::get<I>(t)...);
    std::string cmd = name;
    insert(std::move(name), Runs::main_thread,
           [fn, specs](shell::App& app, shell::Invocation& inv) mutable {
             auto args = std::apply([&](const auto&... s) { return read_args(inv, inv.command, s...); }, specs);
             if (!args) {
               inv.reply.reject(args.message());
               return;
             }
             CommandContext ctx{&app, inv.window};
             auto result = detail::to_reply(
                 std::apply([&](auto&&... a) { return fn(ctx, std::move(a)...); }, std::move(args).value()));
             if (result) inv.reply.resolve(std::move(result).value());
             else inv.reply.reject(result.message());
           });
  }

  template <class Tuple, std::size_t... I>
  void add_async_impl(std::string name, Tuple&& t, std::index_sequence<I...>) {
    auto fn = std::get<sizeof...(I)>(t);
    auto specs = std::make_tuple(std::get<I>(t)...);
    insert(std::move(name), Runs::task, [fn, specs](shell::App& app, shell::Invocation& inv) mutable {
      auto owned = std::make_shared<shell::Invocation>(std::move(inv));
      app.runtime().spawn([](shell::App* app, std::shared_ptr<shell::Invocation> inv, decltype(fn) fn,
                             decltype(specs) specs) -> shell::Task<void> {
        auto args = std::apply([&](const auto&... s) { return read_args(*inv, inv->command, s...); }, specs);
        if (!args) {
          inv->reply.reject(args.message());
          co_return;
        }
        CommandContext ctx{app, inv->window};
        try {
          auto result = detail::to_reply(co_await std::apply(
              [&](auto&&... a) { return fn(ctx, std::move(a)...); }, std::move(args).value()));
          if (result) inv->reply.resolve(std::move(result).value());
          else inv->reply.reject(result.message());
        } catch (const std::exception& e) {
          inv->reply.reject(e.what());
        }
      }(&app, owned, fn, specs), shell::Runtime::AtShutdown::finish);
    });
  }

  std::unordered_map<std::string, std::pair<Runs, Entry>> entries_;
  std::vector<std::string> order_;
};

}  // namespace tavelin
