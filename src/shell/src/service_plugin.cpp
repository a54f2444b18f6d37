// The built-in `service` plugin: the requests of the windows' pages to the program's services,
// each with a time limit that ends the service's web process when it passes (see shell/service.h).
#include "builtin_plugins.h"

#include <base/log.h>
#include <shell/app.h>
#include <shell/service.h>

#include <map>
#include <memory>

namespace shell::detail {

using base::Json;

namespace {

constexpr std::string_view kModule = "shell::service";

// One configured service. Main thread only, but for the timers, which hand their expiry to it.
class Service final : public std::enable_shared_from_this<Service> {
 public:
  Service(App& app, ServiceConfig config) : app_(app), config_(std::move(config)) {}

  void request(Json message, std::chrono::milliseconds limit, Responder reply) {
    const std::uint64_t id = ++next_id_;
    TaskHandle deadline = app_.runtime().spawn(expire_after(weak_from_this(), &app_.main_thread(), id, limit));
    requests_.emplace(id, Request{std::move(message), std::move(reply), std::move(deadline), 0, false});
    if (!start()) return;
    // (A page that loads at once has been handed the request already.)
    auto it = requests_.find(id);
    if (state_ == State::ready && it != requests_.end() && !it->second.sent) send(id);
  }

 private:
  enum class State { idle, loading, ready };
  struct Request {
    Json message;
    Responder reply;
    TaskHandle deadline;     // aborted once the request is answered
    std::uint64_t load = 0;  // the page load it was handed to
    bool sent = false;
  };

  // Loads the page unless it is loaded or loading. False when this program cannot run services
  // (the requests have been failed then).
  bool start() {
    if (!view_) {
      std::weak_ptr<Service> weak = weak_from_this();
      ServiceView::Events events{[weak] {
                                   if (auto self = weak.lock()) self->loaded();
                                 },
                                 [weak](std::string why) {
                                   if (auto self = weak.lock()) self->failed(std::move(why));
                                 }};
      view_ = app_.backend().create_service_view(app_, config_, std::move(events));
      if (!view_) {
        fail_all([](const Request&) { return true; }, "this program runs no services");
        return false;
      }
    }
    if (state_ == State::idle) reload();
    return true;
  }

  void reload() {
    ++load_;
    state_ = State::loading;
    view_->restart();
  }

  void loaded() {
    if (state_ != State::loading) return;
    state_ = State::ready;
    base::log::debug(kModule, "service loaded", {{"service", config_.name}, {"load", load_}});
    std::vector<std::uint64_t> waiting;
    for (const auto& [id, r] : requests_)
      if (!r.sent) waiting.push_back(id);
    for (auto id : waiting) send(id);
  }

  void send(std::uint64_t id) {
    auto it = requests_.find(id);
    if (it == requests_.end()) return;
    it->second.sent = true;
    it->second.load = load_;
    view_->call(it->second.message, [weak = weak_from_this(), id, load = load_](base::Result<Json> reply) {
      if (auto self = weak.lock()) self->answered(id, load, std::move(reply));
    });
  }

  void answered(std::uint64_t id, std::uint64_t load, base::Result<Json> reply) {
    auto it = requests_.find(id);
    // A late answer from a page that has been replaced, or to a request answered already.
    if (it == requests_.end() || !it->second.sent || it->second.load != load) return;
    Request r = std::move(it->second);
    requests_.erase(it);
    cancel(r);
    if (reply) r.reply.resolve(Json{{"timedOut", false}, {"reply", std::move(reply).value()}});
    else r.reply.reject("service " + config_.name + " failed: " + reply.message());
  }

  // The request's limit has passed without a reply: whatever the service is doing goes with its
  // process, and the page loads again for the requests still to come.
  void expire(std::uint64_t id) {
    auto it = requests_.find(id);
    if (it == requests_.end()) return;
    Request r = std::move(it->second);
    requests_.erase(it);
    r.reply.resolve(Json{{"timedOut", true}});
    base::log::info(kModule, "a request ran past its limit: the service's process is ended",
                    {{"service", config_.name}, {"load", load_}});
    fail_all([](const Request& other) { return other.sent; },
             "service " + config_.name + " was restarted: another request ran past its limit");
    if (view_) reload();
  }

  void failed(std::string why) {
    base::log::warn(kModule, "service stopped", {{"service", config_.name}, {"why", why}});
    state_ = State::idle;
    ++load_;  // answers of the page that went must not count
    fail_all([](const Request&) { return true; }, "service " + config_.name + " stopped: " + why);
  }

  static Task<void> expire_after(std::weak_ptr<Service> weak, MainGate* gate, std::uint64_t id,
                                 std::chrono::milliseconds limit) {
    co_await Runtime::sleep(limit);
    gate->post([weak, id] {
      if (auto self = weak.lock()) self->expire(id);
    });
  }

  static void cancel(const Request& r) { r.deadline.abort(); }

  template <class Which>
  void fail_all(Which which, const std::string& text) {
    for (auto it = requests_.begin(); it != requests_.end();) {
      if (!which(it->second)) {
        ++it;
        continue;
      }
      Request r = std::move(it->second);
      it = requests_.erase(it);
      cancel(r);
      r.reply.reject(text);
    }
  }

  App& app_;
  ServiceConfig config_;
  std::unique_ptr<ServiceView> view_;
  State state_ = State::idle;
  std::uint64_t load_ = 0;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, Request> requests_;
};

class ServicePlugin final : public Plugin {
 public:
  ServicePlugin() {
    commands_.add_deferred(
        "request", arg<std::string>("name"), arg<Json>("message"), arg<std::int64_t>("limitMs"),
        [this](CommandContext& c, Responder reply, std::string name, Json message, std::int64_t limit_ms) {
          if (limit_ms < 1 || limit_ms > kMaxServiceLimit.count())
            return reply.reject(invalid_args_text("limitMs", "plugin:service|request",
                                                  "expected 1 to " + std::to_string(kMaxServiceLimit.count())));
          auto service = find(*c.app, name);
          if (!service) return reply.reject("service " + name + " not found");
          service->request(std::move(message), std::chrono::milliseconds(limit_ms), std::move(reply));
        });
  }
  std::string_view name() const override { return "service"; }

 private:
  // Main thread only (rows of add_deferred run there).
  std::shared_ptr<Service> find(App& app, const std::string& name) {
    if (auto it = services_.find(name); it != services_.end()) return it->second;
    for (const auto& config : app.context().services) {
      if (config.name != name) continue;
      return services_.emplace(name, std::make_shared<Service>(app, config)).first->second;
    }
    return nullptr;
  }

  std::map<std::string, std::shared_ptr<Service>, std::less<>> services_;
};

}  // namespace

std::unique_ptr<Plugin> make_service_plugin() { return std::make_unique<ServicePlugin>(); }

}  // namespace shell::detail
