/*
 * Ties the application together: it owns the backend, runtime, windows, plugins and event
 * listeners, and routes page calls and events between them. AppBuilder::build starts the backend,
 * registers states and sets up plugins in that order; run then creates the configured windows and
 * calls the set-up hook inside the backend's loop. Page calls enter through handle_invocation,
 * which picks a plugin or the app's own handler and tracks the reply with a Relay. Event handlers
 * and the plugins' window and page hooks are called from copies taken under a lock that is
 * released first, so they may call back into the app.
 */
#include <shell/app.h>

#include <base/log.h>
#include <base/private_files.h>

#include <cstdlib>
#include <iostream>

#include "builtin_plugins.h"

namespace shell {

namespace {
constexpr std::string_view kModule = "shell::app";

// An unset, empty or relative variable is ignored, and the fallback is joined to HOME, or to /tmp
// when HOME is unset or empty. With XDG_CONFIG_HOME=conf and HOME=/home/u, the relative value is
// skipped and the result is /home/u/.config.
std::filesystem::path xdg_dir(const char* var, const char* fallback_under_home) {
  const char* v = std::getenv(var);
  if (v && *v && std::filesystem::path(v).is_absolute()) return v;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / fallback_under_home;
}

// The program's own folders hold what only its user may read.
std::filesystem::path ensure_dir(std::filesystem::path p) {
  // A failure is only logged and the path is returned all the same, so callers cannot take the
  // folder's existence for granted.
  if (auto r = base::make_private_folder(p); !r)
    base::log::warn(kModule, "cannot prepare folder", {{"error", r.message()}});
  return p;
}

// Keeps a call's one reply while a handler runs: a handler that throws gets its own message as
// the rejection even though unwinding dropped its Responder first.
struct Relay {
  explicit Relay(Responder r) : original(std::move(r)) {}
  // Guards the two flags below, not `original`.
  std::mutex mu;
  Responder original;
  // True from construction until finish, which spans the handler's run.
  bool calling = true;
  bool dropped_while_calling = false;

  // A rejection carries text: a JSON string is passed as its bare content, any other value in
  // serialised form.
  void forward(bool ok, base::Json v) {
    if (ok) original.resolve(std::move(v));
    else original.reject(v.is_string() ? v.get<std::string>() : v.dump());
  }
  // While the handler runs, a drop is only noted, because an exception may be unwinding and its
  // message should win; finish settles it. Later, when a handler kept the Responder for work that
  // ended without an answer, the drop rejects at once.
  void dropped() {
    std::unique_lock lock(mu);
    if (calling) {
      dropped_while_calling = true;
      return;
    }
    // Released first so that the reply callback does not run under the mutex.
    lock.unlock();
    original.reject(std::string(Responder::kDroppedText));
  }
  // After the handler returned (error empty) or threw (error = its message).
  void finish(const std::optional<std::string>& error) {
    bool dropped;
    {
      std::lock_guard lock(mu);
      calling = false;
      dropped = dropped_while_calling;
    }
    // The handler's own error takes precedence over a noted drop, which would give only the
    // generic text.
    if (error) original.reject(*error);
    else if (dropped) original.reject(std::string(Responder::kDroppedText));
  }
};

// Moves the caller's Responder into the relay and puts in its place one whose callbacks share the
// relay, so the relay lives as long as somebody holds the reply. Each use must be followed by
// finish: without it `calling` stays true, and a drop would be noted but not answered.
std::shared_ptr<Relay> install_relay(Invocation& inv) {
  auto relay = std::make_shared<Relay>(std::move(inv.reply));
  inv.reply = Responder([relay](bool ok, base::Json v) { relay->forward(ok, std::move(v)); },
                        [relay] { relay->dropped(); },
                        [relay](std::string text, ByteParts parts) {
                          // Text that is already serialised goes straight to the original with its
                          // byte parts, without becoming a Json value first.
                          relay->original.resolve_json_text(std::move(text), std::move(parts));
                        });
  return relay;
}

// An empty result means `f` returned normally; otherwise it holds the exception's message, or a
// fixed text for anything not derived from std::exception.
template <class F>
std::optional<std::string> guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::string("the command handler failed");
  }
  return std::nullopt;
}
}  // namespace

std::string_view shell_version() { return "0.1.0"; }

namespace detail {
// Registry of native listeners, apart from those of pages. It is shared so that a Subscription can
// refer to it without keeping the App alive.
struct Listeners {
  using Handler = std::function<void(const base::Json&)>;
  std::mutex mu;
  // Starts at 1 because Subscription uses 0 for "nothing registered".
  std::uint64_t next = 1;
  std::map<std::uint64_t, std::pair<std::string, Handler>> entries;

  std::uint64_t add(const std::string& event, Handler handler) {
    std::lock_guard lock(mu);
    const std::uint64_t id = next++;
    entries.emplace(id, std::make_pair(event, std::move(handler)));
    return id;
  }
  void remove(std::uint64_t id) {
    Handler gone;  // destroyed outside the lock: it may own things that unlisten in turn
    // Locals are destroyed in reverse order, so this lock is released before `gone`. With the two
    // lines swapped, a handler whose destructor unlistens would lock the mutex a second time on
    // the same thread.
    std::lock_guard lock(mu);
    auto it = entries.find(id);
    if (it == entries.end()) return;
    gone = std::move(it->second.second);
    entries.erase(it);
  }
  // Returns copies in registration order, so a handler may listen or unlisten while its event is
  // being delivered. One removed after the copy was made still gets that event.
  std::vector<Handler> for_event(const std::string& event) {
    std::vector<Handler> out;
    std::lock_guard lock(mu);
    for (const auto& [id, entry] : entries) {
      if (entry.first == event) out.push_back(entry.second);
    }
    return out;
  }
};
}  // namespace detail

void Subscription::reset() {
  // Makes a second reset do nothing; if the registry is already gone, the lock below fails and
  // only the fields are cleared.
  if (id_ == 0) return;
  if (auto hub = hub_.lock()) hub->remove(id_);
  hub_.reset();
  id_ = 0;
}

// The gate is bound to *backend_, so the backend must not be null; AppBuilder::build refuses a
// null one beforehand.
App::App(Context ctx, std::unique_ptr<Backend> backend, RuntimeOptions opts)
    : ctx_(std::move(ctx)),
      backend_(std::move(backend)),
      gate_(*backend_),
      drain_(opts.drain),
      runtime_(std::make_unique<Runtime>(opts.workers, opts.blocking_threads)),
      listeners_(std::make_shared<detail::Listeners>()) {}

// Takes things down by hand in a fixed order: gate, queued work, plugins, pools, windows. Each
// step may still use what the later ones destroy.
App::~App() {
  // Nothing more is queued for the main loop, and a worker waiting on it is let go (otherwise
  // the drain below could wait on a worker that waits on this thread).
  gate_.end();
  // Tasks reach into the app (state, listeners, windows, plugins): abort them and let the
  // queued work run out while all of that is still here.
  if (!runtime_->shutdown(drain_)) base::log::warn(kModule, "shut down before all queued work ran");
  // Plugins may still hand work to the stopped pools as they go (it is dropped with them)...
  std::vector<std::unique_ptr<Plugin>> plugins;
  {
    // Swapped out so that plugin destructors run without the lock, and a lookup made by one of
    // them finds an empty list.
    std::lock_guard lock(plugins_mu_);
    plugins.swap(plugins_);
  }
  while (!plugins.empty()) plugins.pop_back();  // the last added goes first
  // ...and destroying the pools destroys every task frame that never finished, whose guards
  // may still unlisten, emit or touch state: all alive until here.
  runtime_.reset();
  std::vector<WindowPtr> windows;
  {
    std::lock_guard lock(windows_mu_);
    windows.swap(windows_);
  }
  windows.clear();
}

std::filesystem::path App::config_dir() const {
  return ensure_dir(xdg_dir("XDG_CONFIG_HOME", ".config") / ctx_.package.identifier);
}

std::filesystem::path App::data_dir() const {
  return ensure_dir(xdg_dir("XDG_DATA_HOME", ".local/share") / ctx_.package.identifier);
}

// The shared pointer keeps the window object alive for the caller even if it leaves the list
// meanwhile. Null means no window has this label.
WindowPtr App::get_window(std::string_view label) const {
  std::lock_guard lock(windows_mu_);
  for (const auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

std::vector<WindowPtr> App::windows() const {
  std::lock_guard lock(windows_mu_);
  return windows_;
}

// The body runs through the gate on the main loop while the caller waits for the result, which is
// why it can capture `config` by reference.
base::Result<WindowPtr> App::create_window(const WindowConfig& config) {
  return gate_.call([&]() -> base::Result<WindowPtr> {
    if (config.label.empty()) return base::err("a window needs a label");
    if (get_window(config.label)) return base::err("a window with label \"", config.label, "\" already exists");
    auto created = backend_->create_window(*this, config);
    if (!created) return std::move(created).context("failed to create window \"" + config.label + "\"");
    WindowPtr window = created.value();
    {
      // Listed before the plugins are told, so that their hooks can already find the window by
      // label. The lock covers only this append, since the hooks take it again through get_window.
      std::lock_guard lock(windows_mu_);
      windows_.push_back(window);
    }
    base::log::debug(kModule, "window created", {{"label", config.label}});
    window_created(*window);
    return window;
  });
}

// The copied raw pointers rely on a plugin leaving plugins_ only when its set-up fails or the app
// is destroyed.
void App::window_created(Window& window) {
  std::vector<Plugin*> plugins;
  {
    std::lock_guard lock(plugins_mu_);
    for (auto& p : plugins_) plugins.push_back(p.get());
  }
  for (auto* p : plugins) p->window_created(*this, window);
}

void App::page_loaded(Window& window) {
  std::vector<Plugin*> plugins;
  {
    std::lock_guard lock(plugins_mu_);
    for (auto& p : plugins_) plugins.push_back(p.get());
  }
  for (auto* p : plugins) p->page_loaded(*this, window);
}

// The window leaves the list before the plugins hear of it, so they no longer find it by label,
// though `gone` keeps the object alive until this returns. An unknown label still clears listeners
// and notifies plugins.
void App::window_destroyed(const std::string& label) {
  WindowPtr gone;  // released outside the lock
  {
    std::lock_guard lock(windows_mu_);
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if ((*it)->label() == label) {
        gone = *it;
        windows_.erase(it);
        break;
      }
    }
  }
  drop_page_listeners(label);
  if (gone) base::log::debug(kModule, "window destroyed", {{"label", label}});
  for (auto* p : plugin_list()) p->window_destroyed(*this, label);
}

// Native handlers run first, then the pages. A page's label is collected once however many
// registrations it has, so a page that listened twice to "tick" gets a single emit.
void App::emit(const std::string& event, const base::Json& payload) {
  auto handlers = listeners_->for_event(event);
  std::vector<std::string> labels;
  {
    std::lock_guard lock(events_mu_);
    for (const auto& [label, regs] : page_listeners_) {
      for (const auto& [id, ev] : regs) {
        if (ev == event) {
          labels.push_back(label);
          break;
        }
      }
    }
  }
  for (auto& h : handlers) h(payload);
  for (const auto& label : labels) {
    // Looked up again because a handler above may have closed the window since its label was
    // collected.
    if (auto w = get_window(label)) w->emit(event, payload);
  }
}

// Reaches only the named page, and only if it listens; native listeners are not called.
void App::emit_to(std::string_view label, const std::string& event, const base::Json& payload) {
  if (!page_listens(label, event)) return;
  if (auto w = get_window(label)) w->emit(event, payload);
}

App::ListenerId App::listen(const std::string& event, std::function<void(const base::Json&)> handler) {
  return listeners_->add(event, std::move(handler));
}

void App::unlisten(ListenerId id) { listeners_->remove(id); }

Subscription App::subscribe(const std::string& event, std::function<void(const base::Json&)> handler) {
  return Subscription(listeners_, listeners_->add(event, std::move(handler)));
}

// These ids come from a counter of their own, shared by all pages. They are unrelated to the ids
// from listen, so the two kinds must not be mixed when unlistening.
App::ListenerId App::page_listen(std::string_view label, const std::string& event) {
  std::lock_guard lock(events_mu_);
  const ListenerId id = next_page_listener_++;
  auto it = page_listeners_.find(label);
  if (it == page_listeners_.end())
    it = page_listeners_.emplace(std::string(label), std::map<ListenerId, std::string>{}).first;
  it->second.emplace(id, event);
  return id;
}

// Removes one registration, the one with the lowest id, so a page that listened twice to an event
// must unlisten twice.
void App::page_unlisten(std::string_view label, const std::string& event) {
  std::lock_guard lock(events_mu_);
  auto it = page_listeners_.find(label);
  if (it == page_listeners_.end()) return;
  for (auto r = it->second.begin(); r != it->second.end(); ++r) {
    if (r->second == event) {
      it->second.erase(r);
      break;
    }
  }
}

// Searches only the given page's registrations, so an id belonging to another page is left alone
// and gives false.
bool App::page_unlisten_id(std::string_view label, ListenerId id) {
  std::lock_guard lock(events_mu_);
  auto it = page_listeners_.find(label);
  return it != page_listeners_.end() && it->second.erase(id) != 0;
}

bool App::page_listens(std::string_view label, std::string_view event) const {
  std::lock_guard lock(events_mu_);
  auto it = page_listeners_.find(label);
  if (it == page_listeners_.end()) return false;
  for (const auto& [id, ev] : it->second) {
    if (ev == event) return true;
  }
  return false;
}

void App::page_reset(std::string_view label) {
  drop_page_listeners(label);
  for (auto* p : plugin_list()) p->page_reset(*this, label);
}

void App::drop_page_listeners(std::string_view label) {
  std::lock_guard lock(events_mu_);
  auto it = page_listeners_.find(label);
  if (it != page_listeners_.end()) page_listeners_.erase(it);
}

std::vector<Plugin*> App::plugin_list() const {
  std::lock_guard lock(plugins_mu_);
  std::vector<Plugin*> out;
  for (const auto& p : plugins_) out.push_back(p.get());
  return out;
}

std::size_t App::state_count() const {
  std::lock_guard lock(state_mu_);
  return states_.size();
}

void App::exit(int code) {
  base::log::info(kModule, "exit requested", {{"code", code}});
  backend_->quit(code);
}

// Registers first and sets up second, so the plugin can be found by name during its own set-up; a
// failure takes it out again.
base::Result<void> App::add_plugin(std::unique_ptr<Plugin> plugin) {
  if (!plugin) return base::err("null plugin");
  const std::string name(plugin->name());
  Plugin* raw = plugin.get();
  {
    std::lock_guard lock(plugins_mu_);
    for (const auto& p : plugins_) {
      // Checked under the same lock as the append, so two threads cannot both register the same
      // name.
      if (p->name() == name) return base::err("plugin \"", name, "\" registered twice");
    }
    plugins_.push_back(std::move(plugin));
  }
  // Set-up runs without the lock: it may look up or add other plugins.
  auto r = raw->setup(*this);
  if (!r) {
    std::unique_ptr<Plugin> failed;
    {
      std::lock_guard lock(plugins_mu_);
      for (auto it = plugins_.begin(); it != plugins_.end(); ++it) {
        // Matched by pointer, because set-up may have added other plugins and this one need not be
        // the last.
        if (it->get() == raw) {
          failed = std::move(*it);
          plugins_.erase(it);
          break;
        }
      }
    }
    return std::move(r).context("plugin \"" + name + "\" failed to set up");
  }
  // A plugin added late still hears about the windows that already exist.
  for (const auto& w : windows()) raw->window_created(*this, *w);
  return {};
}

Plugin* App::plugin(std::string_view name) const {
  std::lock_guard lock(plugins_mu_);
  for (const auto& p : plugins_) {
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

// Splits "plugin:NAME|COMMAND" at the first bar: "plugin:app|version" gives plugin `app` and
// command `version`. "plugin:app", "plugin:|version" and "plugin:app|" are rejected as not found.
// Any other command goes to the app's own handler.
void App::handle_invocation(Invocation inv) {
  static constexpr std::string_view kPrefix = "plugin:";
  // A call without a window has the empty label, and the permission check sees it as such.
  const std::string label = inv.window ? inv.window->label() : std::string();
  if (inv.command.starts_with(kPrefix)) {
    const std::string_view rest = std::string_view(inv.command).substr(kPrefix.size());
    const auto bar = rest.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
      return inv.reply.reject("Command " + inv.command + " not found");
    }
    const std::string name(rest.substr(0, bar));
    const std::string command(rest.substr(bar + 1));
    Plugin* p = plugin(name);
    if (!p) return inv.reply.reject("plugin " + name + " not found");
    if (!ctx_.permissions.allows(label, name, command)) {
      base::log::warn(kModule, "plugin command refused", {{"command", inv.command}, {"window", label}});
      return inv.reply.reject(inv.command + " not allowed on window \"" + label + "\"");
    }
    // The call is moved into the plugin below, so the code after it uses only the relay and the
    // copies `name` and `command`.
    auto relay = install_relay(inv);
    auto error = guarded([&] { p->handle(*this, command, std::move(inv)); });
    if (error)
      base::log::error(kModule, "plugin command threw",
                       {{"command", "plugin:" + name + "|" + command}, {"error", *error}});
    relay->finish(error);
    return;
  }
  if (!invoke_handler_) return inv.reply.reject("Command " + inv.command + " not found");
  // Copied because the handler may move the command out of `inv`.
  const std::string name = inv.command;
  auto relay = install_relay(inv);
  bool known = false;
  auto error = guarded([&] { known = invoke_handler_(*this, inv); });
  if (error) {
    base::log::error(kModule, "command threw", {{"command", name}, {"error", *error}});
  } else if (!known) {
    // The handler left the call untouched: answer through our own responder.
    inv.reply.reject("Command " + name + " not found");
  }
  // Runs after the not-found answer: it ends the phase in which drops are only noted and answers
  // one noted during the handler's run.
  relay->finish(error);
}

// Each script sits in its own block, which also keeps `let` and `const` names of different plugins
// apart. The plugins are asked with plugins_mu_ held, so their init_script should not look up or
// add plugins.
std::string App::init_script() const {
  std::string out;
  std::lock_guard lock(plugins_mu_);
  for (const auto& p : plugins_) {
    std::string s = p->init_script();
    if (s.empty()) continue;
    // One plugin's failing script must not stop the next one.
    out += "try {\n" + s + "\n} catch (e) { console.error('init script of plugin " + std::string(p->name()) +
           " failed', e); }\n";
  }
  return out;
}

int App::run() {
  // The windows come before the set-up hook, so the hook can find them by label.
  const int code = backend_->run_loop([this] {
    for (const auto& config : ctx_.windows) {
      auto w = create_window(config);
      if (!w) {
        std::cerr << "error while running application: " << w.message() << std::endl;
        // This is App::exit, which asks the backend to quit, not the C library's exit. The return
        // skips the remaining windows and the set-up hook.
        exit(1);
        return;
      }
    }
    base::log::debug(kModule, "windows created", {{"count", ctx_.windows.size()}});
    if (setup_) {
      auto r = guarded([&] {
        auto result = setup_(*this);
        // Turned into an exception so that a returned error and a thrown one are reported in the
        // same way.
        if (!result) throw std::runtime_error(result.message());
      });
      if (r) {
        std::cerr << "Failed to setup app: " << *r << std::endl;
        exit(1);
        return;
      }
      base::log::debug(kModule, "set-up done");
    }
  });
  // The loop is over: work handed to it now would never run.
  gate_.end();
  return code;
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::runtime(RuntimeOptions opts) {
  opts_ = opts;
  return *this;
}

// Uses the builder up: handler, hook, states and plugins are moved out or cleared. On an early
// error the half-built app is destroyed through its normal teardown.
base::Result<std::unique_ptr<App>> AppBuilder::build(Context ctx, std::unique_ptr<Backend> backend) {
  if (!backend) return base::err("no backend");
  std::unique_ptr<App> app(new App(std::move(ctx), std::move(backend), opts_));
  app->invoke_handler_ = std::move(handler_);
  app->setup_ = std::move(setup_);
  if (auto r = app->backend_->init(*app); !r) return std::move(r).context("backend failed to start").error();
  // States come before plugins so that a plugin's set-up can already rely on them.
  for (auto& register_state : states_) {
    if (auto r = register_state(*app); !r) return r.error();
  }
  states_.clear();
  // Built-in plugins go first, so an added plugin that reuses one of their names is the one
  // refused as a duplicate.
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(detail::make_app_plugin());
  plugins.push_back(detail::make_event_plugin());
  plugins.push_back(detail::make_window_plugin());
  plugins.push_back(detail::make_service_plugin());
  for (auto& p : plugins_) plugins.push_back(std::move(p));
  plugins_.clear();
  for (auto& p : plugins) {
    if (auto r = app->add_plugin(std::move(p)); !r) return r.error();
  }
  return app;
}

}  // namespace shell
