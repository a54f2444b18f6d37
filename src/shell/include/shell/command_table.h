#pragma once
// Command tables: each row declares a command's name, how it runs and its typed arguments once.
// The table decodes the arguments, builds the "invalid args `{}` for command `{}`: {}" text, runs
// the body and replies exactly once. The program's own commands are one table; every plugin
// declares its commands in another (Plugin::commands), so a page's call reads its arguments and
// reports their errors the same way whoever answers it.
//
//   table.add_sync("set_window_size", arg<std::uint32_t>("width"), arg<std::uint32_t>("height"),
//                  [](CommandContext& c, std::uint32_t w, std::uint32_t h) -> base::Result<void> { ... });
//   table.add_async("start_mic_capture", opt<std::string>("deviceId"),
//                   [](CommandContext c, std::optional<std::string> id) -> shell::Task<base::Result<void>> { ... });
//   table.add_deferred("open", opt<Json>("options"),
//                      [](CommandContext& c, shell::Responder reply, std::optional<Json> options) { ... });
//
// A row's kind says where its body runs and how it replies:
// - add_sync: on the main thread, at once; the body's Result<Json> (or Result<void>, which
//   replies null) is the reply.
// - add_async: as a task on the run time; the task reads the arguments, awaits the body and
//   replies with its result. Given the drain time at shutdown, as a page's call should be.
// - add_deferred: on the main thread, at once, for bodies that hand the call on to something
//   that answers later (a dialog, a callback, a task the body starts itself): the body gets the
//   call's Responder and replies through it, from any thread.
//
// Arguments are read left to right and the first one that cannot be read is the reply; the body
// then does not run. `arg<T>(key)` is a required key of the call's JSON object, `opt<T>(key)` an
// optional one (absent or null: not given); T is any type with a shell::WireReader. A spec with
// its own `read(Invocation&, std::string_view command)` takes its value from the call itself (the
// calling window, say) rather than from a key.
#include <base/json.h>
#include <base/result.h>
#include <shell/invocation.h>
#include <shell/runtime.h>
#include <shell/wire.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shell {

class App;

struct CommandContext {
  App* app = nullptr;
  WindowPtr window;  // the calling window (may be null in tests)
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
std::string bytes_payload_text(std::string_view key, std::string_view command);
// Starts a row's task on the application's run time (given the drain time at shutdown).
void spawn_command_task(App& app, Task<void> task);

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

template <class S>
concept ReadsFromCall = requires(const S& spec, Invocation& inv, std::string_view command) {
  { spec.read(inv, command) } -> std::same_as<base::Result<typename S::type>>;
};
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
// the command in error texts (the name the page called).
//   auto args = read_args(inv, inv.command, arg<std::string>("db"), opt<Json>("values"));
//   if (!args) return inv.reply.reject(args.message());
//   auto& [db, values] = *args;
template <class... A>
base::Result<std::tuple<typename A::type...>> read_args(Invocation& inv, std::string_view command, const A&... specs) {
  std::optional<base::Error> first_error;
  [[maybe_unused]] auto read_one = [&](const auto& spec) {
    using Spec = std::decay_t<decltype(spec)>;
    using T = typename Spec::type;
    if (first_error) return T{};
    base::Result<T> r = [&]() -> base::Result<T> {
      if constexpr (detail::ReadsFromCall<Spec>) {
        return spec.read(inv, command);
      } else {
        if (!inv.has_json()) return base::Error{detail::bytes_payload_text(spec.key, command)};
        return read_arg<T>(std::get<Json>(inv.payload), command, spec.key);
      }
    }();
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

namespace detail {
inline base::Result<Json> to_reply(base::Result<Json> r) { return r; }
inline base::Result<Json> to_reply(base::Result<void> r) {
  if (!r) return r.error();
  return Json(nullptr);
}
inline void send(Responder& reply, base::Result<Json> result) {
  if (result) reply.resolve(std::move(result).value());
  else reply.reject(result.message());
}
}  // namespace detail

class CommandTable {
 public:
  enum class Runs { main_thread, task };
  using Entry = std::function<void(App&, Invocation&)>;

  // fn(CommandContext&, args...) -> Result<Json> | Result<void>
  template <class... Rest>
  void add_sync(std::string name, Rest&&... rest) {
    add_sync_impl(std::move(name), std::forward_as_tuple(std::forward<Rest>(rest)...),
                  std::make_index_sequence<sizeof...(Rest) - 1>{});
  }
  // fn(CommandContext, args...) -> Task<Result<Json> | Result<void>>
  template <class... Rest>
  void add_async(std::string name, Rest&&... rest) {
    add_async_impl(std::move(name), std::forward_as_tuple(std::forward<Rest>(rest)...),
                   std::make_index_sequence<sizeof...(Rest) - 1>{});
  }
  // fn(CommandContext&, Responder, args...) -> void
  template <class... Rest>
  void add_deferred(std::string name, Rest&&... rest) {
    add_deferred_impl(std::move(name), std::forward_as_tuple(std::forward<Rest>(rest)...),
                      std::make_index_sequence<sizeof...(Rest) - 1>{});
  }

  // Runs the row `inv.command`. Returns false (and leaves `inv` untouched) for an unknown name.
  bool dispatch(App& app, Invocation& inv) const { return dispatch(app, inv.command, inv); }
  // Runs the row `name` (a plugin's own name for the command; error texts still name
  // `inv.command`, the name the page called).
  bool dispatch(App& app, std::string_view name, Invocation& inv) const;
  bool contains(std::string_view name) const { return entries_.count(std::string(name)) != 0; }
  std::optional<Runs> runs(std::string_view name) const;
  std::vector<std::string> names() const;  // in registration order

 private:
  void insert(std::string name, Runs runs, Entry entry);

  template <class Specs>
  static auto read_all(Invocation& inv, const Specs& specs) {
    return std::apply([&](const auto&... s) { return read_args(inv, inv.command, s...); }, specs);
  }

  template <class Tuple, std::size_t... I>
  void add_sync_impl(std::string name, Tuple&& t, std::index_sequence<I...>) {
    auto fn = std::get<sizeof...(I)>(t);
    auto specs = std::make_tuple(std::get<I>(t)...);
    insert(std::move(name), Runs::main_thread, [fn, specs](App& app, Invocation& inv) mutable {
      auto args = read_all(inv, specs);
      if (!args) return inv.reply.reject(args.message());
      CommandContext ctx{&app, inv.window};
      detail::send(inv.reply, detail::to_reply(std::apply([&](auto&&... a) { return fn(ctx, std::move(a)...); },
                                                          std::move(args).value())));
    });
  }

  template <class Tuple, std::size_t... I>
  void add_async_impl(std::string name, Tuple&& t, std::index_sequence<I...>) {
    auto fn = std::get<sizeof...(I)>(t);
    auto specs = std::make_tuple(std::get<I>(t)...);
    insert(std::move(name), Runs::task, [fn, specs](App& app, Invocation& inv) mutable {
      auto owned = std::make_shared<Invocation>(std::move(inv));
      detail::spawn_command_task(
          app, [](App* app, std::shared_ptr<Invocation> inv, decltype(fn) fn, decltype(specs) specs) -> Task<void> {
            auto args = read_all(*inv, specs);
            if (!args) {
              inv->reply.reject(args.message());
              co_return;
            }
            CommandContext ctx{app, inv->window};
            try {
              auto result = detail::to_reply(
                  co_await std::apply([&](auto&&... a) { return fn(ctx, std::move(a)...); }, std::move(args).value()));
              detail::send(inv->reply, std::move(result));
            } catch (const std::exception& e) {
              inv->reply.reject(e.what());
            }
          }(&app, owned, fn, specs));
    });
  }

  template <class Tuple, std::size_t... I>
  void add_deferred_impl(std::string name, Tuple&& t, std::index_sequence<I...>) {
    auto fn = std::get<sizeof...(I)>(t);
    auto specs = std::make_tuple(std::get<I>(t)...);
    insert(std::move(name), Runs::main_thread, [fn, specs](App& app, Invocation& inv) mutable {
      auto args = read_all(inv, specs);
      if (!args) return inv.reply.reject(args.message());
      CommandContext ctx{&app, inv.window};
      std::apply([&](auto&&... a) { fn(ctx, std::move(inv.reply), std::move(a)...); }, std::move(args).value());
    });
  }

  std::unordered_map<std::string, std::pair<Runs, Entry>> entries_;
  std::vector<std::string> order_;
};

}  // namespace shell
