#pragma once
// The application: windows, the page bridge's dispatch (plugins under permissions, everything
// else to the invoke handler), events, the typed state registry and the run time.
#include <base/json.h>
#include <base/result.h>
#include <shell/backend.h>
#include <shell/config.h>
#include <shell/invocation.h>
#include <shell/main_gate.h>
#include <shell/plugin.h>
#include <shell/runtime.h>
#include <shell/window.h>

#include <any>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shell {

// Handles calls that are not plugin calls. Returns false when it does not know the command
// (and then leaves the invocation untouched); the shell rejects with "Command {} not found".
using InvokeHandler = std::function<bool(App&, Invocation&)>;
using SetupHook = std::function<base::Result<void>(App&)>;

struct RuntimeOptions {
  unsigned workers = 4;
  unsigned blocking_threads = 4;
  // How long the work still queued when the application goes away may run (see ~App).
  std::chrono::milliseconds drain = Runtime::kDefaultDrain;
};

namespace detail {
struct Listeners;
}

// A back-end event listener that ends when this handle goes away (or on reset()). Safe to drop
// at any time, also after the application itself is gone.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::Listeners> hub, std::uint64_t id) : hub_(std::move(hub)), id_(id) {}
  ~Subscription() { reset(); }
  Subscription(Subscription&& o) noexcept : hub_(std::move(o.hub_)), id_(std::exchange(o.id_, 0)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      hub_ = std::move(o.hub_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void reset();
  bool active() const { return id_ != 0; }

 private:
  std::weak_ptr<detail::Listeners> hub_;
  std::uint64_t id_ = 0;
};

class App {
 public:
  // Tears down in one order: the main-thread gate closes (workers waiting on it are let go),
  // running tasks are aborted, the work already queued runs for a bounded time, the pools stop
  // and every task frame is destroyed, and only then the plugins, windows, state and listeners
  // that the tasks used.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return ctx_; }
  const PackageInfo& package() const { return ctx_.package; }
  Runtime& runtime() { return *runtime_; }
  Backend& backend() { return *backend_; }

  // $XDG_CONFIG_HOME/<identifier> (default ~/.config/<identifier>) and $XDG_DATA_HOME/<identifier>
  // (default ~/.local/share/<identifier>): created 0700 on first use, and an existing one loses
  // whatever rights its group and others had.
  std::filesystem::path config_dir() const;
  std::filesystem::path data_dir() const;

  // Windows. create_window runs on the main thread (waits when called elsewhere).
  WindowPtr get_window(std::string_view label) const;
  std::vector<WindowPtr> windows() const;
  base::Result<WindowPtr> create_window(const WindowConfig& config);

  // Events. emit() reaches every page that listens to `event` and every back-end listener;
  // back-end listeners run synchronously on the emitting thread.
  void emit(const std::string& event, const base::Json& payload);
  void emit_to(std::string_view label, const std::string& event, const base::Json& payload);
  using ListenerId = std::uint64_t;
  ListenerId listen(const std::string& event, std::function<void(const base::Json&)> handler);
  void unlisten(ListenerId id);
  // listen() with a handle that unlistens when dropped.
  Subscription subscribe(const std::string& event, std::function<void(const base::Json&)> handler);
  // Page listener bookkeeping used by the event plugin. page_listen returns the registration's
  // id; page_unlisten drops one registration of `event`, page_unlisten_id the one with `id`.
  ListenerId page_listen(std::string_view label, const std::string& event);
  void page_unlisten(std::string_view label, const std::string& event);
  bool page_unlisten_id(std::string_view label, ListenerId id);
  bool page_listens(std::string_view label, std::string_view event) const;
  // A window's page started loading a new document: its old listeners are gone, and the plugins
  // hear of it (Plugin::page_reset).
  void page_reset(std::string_view label);

  // Typed state registry: one object per type.
  template <class T>
  base::Result<void> manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mu_);
    auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(value));
    if (!inserted) return base::err("state type registered twice: ", typeid(T).name());
    return {};
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mu_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }
  std::size_t state_count() const;

  // The one gate to the main thread (see shell/main_gate.h for its rules).
  bool on_main_thread() const { return backend_->on_main_thread(); }
  MainGate& main_thread() { return gate_; }

  // Ends the main loop; the process exits with `code`.
  void exit(int code);

  // Plugins. add_plugin may be called after the build (the set-up hook adds some); it runs the
  // plugin's setup at once.
  base::Result<void> add_plugin(std::unique_ptr<Plugin> plugin);
  Plugin* plugin(std::string_view name) const;

  // Entry points for backends.
  void handle_invocation(Invocation inv);  // main thread
  // The plugins' scripts, injected at document start after the backend's own bridge script.
  std::string init_script() const;
  // Runs the plugins' window hooks; App::create_window calls it once the window is registered.
  void window_created(Window& window);
  void page_loaded(Window& window);
  // Drops the window and its page's listeners and tells the plugins (Plugin::window_destroyed).
  void window_destroyed(const std::string& label);

  // Creates the configured windows, runs the set-up hook once, then the loop. Returns the exit code.
  int run();

 private:
  friend class AppBuilder;
  App(Context ctx, std::unique_ptr<Backend> backend, RuntimeOptions opts);
  void drop_page_listeners(std::string_view label);
  std::vector<Plugin*> plugin_list() const;  // a snapshot, so hooks run without the lock

  Context ctx_;
  std::unique_ptr<Backend> backend_;
  MainGate gate_;
  std::chrono::milliseconds drain_;
  std::unique_ptr<Runtime> runtime_;
  InvokeHandler invoke_handler_;
  SetupHook setup_;

  mutable std::mutex windows_mu_;
  std::vector<WindowPtr> windows_;

  mutable std::mutex plugins_mu_;
  std::vector<std::unique_ptr<Plugin>> plugins_;

  mutable std::mutex state_mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;

  // Back-end listeners live apart from the App so that a Subscription can outlive it.
  std::shared_ptr<detail::Listeners> listeners_;
  mutable std::mutex events_mu_;
  ListenerId next_page_listener_ = 1;
  std::map<std::string, std::map<ListenerId, std::string>, std::less<>> page_listeners_;  // label -> id -> event
};

// The shell's own version, answered by the app plugin's `shell_version`.
std::string_view shell_version();

class AppBuilder {
 public:
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
  template <class T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    states_.push_back([value](App& app) { return app.manage<T>(value); });
    return *this;
  }
  AppBuilder& invoke_handler(InvokeHandler handler);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& runtime(RuntimeOptions opts);
  // Registers state, then the built-in `app`, `event`, `window` and `service` plugins and the added ones,
  // running each plugin's setup in order; the first error fails the build.
  base::Result<std::unique_ptr<App>> build(Context ctx, std::unique_ptr<Backend> backend);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<std::function<base::Result<void>(App&)>> states_;
  InvokeHandler handler_;
  SetupHook setup_;
  RuntimeOptions opts_;
};

}  // namespace shell
