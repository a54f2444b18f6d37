/*
 * Serves a page's reads, writes and removals of secrets by running a SecretStore on the blocking
 * pool from coroutines. Each handler takes a validated key, gives the pool a job that owns copies
 * of its inputs, awaits the result, then logs and prefixes a failure or answers with JSON. The
 * in-memory store for tests guards its items and its failure text with one mutex, since pool
 * threads may call it while a test inspects it.
 */
#include <plugins/keychain.h>

#include <base/log.h>
#include <plugins/blocking.h>
#include <shell/app.h>

namespace plugins {

namespace {
constexpr std::string_view kModule = "plugins::keychain";

// An item's key: a name the page chose, never empty.
struct ItemKey {
  std::string text;
};

}  // namespace
}  // namespace plugins

template <>
struct shell::WireReader<plugins::ItemKey> {
  static base::Result<plugins::ItemKey> read(const Json& v) {
    BASE_TRY(auto text, read_wire<std::string>(v));
    // Refused here, so no store sees an empty key from a page.
    if (text.empty()) return base::err("the key is empty");
    return plugins::ItemKey{std::move(text)};
  }
};

namespace plugins {
namespace {

class KeychainPlugin final : public shell::Plugin {
 public:
  explicit KeychainPlugin(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {
    using shell::arg;
    using Reply = shell::Task<base::Result<base::Json>>;
    // Captured by the handlers in place of `this`; each job copies it again, so the store outlives
    // a call still running on the pool.
    auto st = store_;
    commands_.add_async("get_item", arg<ItemKey>("key"), [st](shell::CommandContext c, ItemKey key) -> Reply {
      auto job = [st, key] { return st->get(key.text); };
      auto r = co_await on_blocking_pool(*c.app, std::move(job));
      if (!r) {
        base::log::warn(kModule, "read failed", {{"key", key.text}, {"error", r.message()}});
        co_return base::err("Failed to read item: ", r.message());
      }
      // The outer layer is failure, the inner one absence: a missing item gives null, while a
      // stored empty text gives "".
      co_return *r ? base::Json(**r) : base::Json(nullptr);
    });
    commands_.add_async("save_item", arg<ItemKey>("key"), arg<std::string>("password"),
                        [st](shell::CommandContext c, ItemKey key, std::string secret) -> Reply {
                          // `key` is copied, not moved, because the log line after the await still
                          // needs it.
                          auto job = [st, key, secret] { return st->save(key.text, secret); };
                          auto r = co_await on_blocking_pool(*c.app, std::move(job));
                          if (!r) {
                            // Names the key and the error; the secret is left out.
                            base::log::warn(kModule, "save failed", {{"key", key.text}, {"error", r.message()}});
                            co_return base::err("Failed to save item: ", r.message());
                          }
                          co_return base::Json(nullptr);
                        });
    commands_.add_async("remove_item", arg<ItemKey>("key"), [st](shell::CommandContext c, ItemKey key) -> Reply {
      auto job = [st, key] { return st->remove(key.text); };
      auto r = co_await on_blocking_pool(*c.app, std::move(job));
      if (!r) {
        base::log::warn(kModule, "remove failed", {{"key", key.text}, {"error", r.message()}});
        co_return base::err("Failed to remove item: ", r.message());
      }
      co_return base::Json(nullptr);
    });
  }
  std::string_view name() const override { return "keychain"; }

 private:
  std::shared_ptr<SecretStore> store_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_keychain_plugin(std::shared_ptr<SecretStore> store) {
  return std::make_unique<KeychainPlugin>(std::move(store));
}

base::Result<std::optional<std::string>> SimulatedSecretStore::get(const std::string& key) {
  std::lock_guard lock(mu_);
  // A set failure wins over the items, so even a missing key reports it.
  if (!failure_.empty()) return base::Error{failure_};
  auto it = items_.find(key);
  if (it == items_.end()) return std::optional<std::string>{};
  return std::optional<std::string>(it->second);
}

base::Result<void> SimulatedSecretStore::save(const std::string& key, const std::string& secret) {
  std::lock_guard lock(mu_);
  if (!failure_.empty()) return base::Error{failure_};
  items_[key] = secret;
  return {};
}

base::Result<void> SimulatedSecretStore::remove(const std::string& key) {
  std::lock_guard lock(mu_);
  if (!failure_.empty()) return base::Error{failure_};
  items_.erase(key);
  return {};
}

// An empty text turns the failures off again; the items are untouched.
void SimulatedSecretStore::fail_with(std::string failure) {
  std::lock_guard lock(mu_);
  failure_ = std::move(failure);
}

std::map<std::string, std::string> SimulatedSecretStore::items() const {
  // The copy is made under the lock, so the caller can read it while other calls go on.
  std::lock_guard lock(mu_);
  return items_;
}

}  // namespace plugins
