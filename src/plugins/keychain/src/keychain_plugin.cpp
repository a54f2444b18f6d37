#include <plugins/keychain.h>

#include <base/log.h>
#include <shell/app.h>
#include <plugins/blocking.h>
#include <tavelin/command/table.h>

namespace plugins {

namespace {
constexpr std::string_view kModule = "plugins::keychain";

enum class Op { get, save, remove };

shell::Task<void> run(shell::App* app, std::shared_ptr<SecretStore> store, Op op, std::string key, std::string secret,
                      shell::Invocation inv) {
  if (op == Op::get) {
    auto job = [store, key] { return store->get(key); };
    auto r = co_await on_blocking_pool(*app, std::move(job));
    if (!r) {
      base::log::warn(kModule, "read failed", {{"key", key}, {"error", r.message()}});
      co_return inv.reply.reject("Failed to read item: " + r.message());
    }
    co_return inv.reply.resolve(*r ? base::Json(**r) : base::Json(nullptr));
  }
  auto job = [store, op, key, secret] { return op == Op::save ? store->save(key, secret) : store->remove(key); };
  auto r = co_await on_blocking_pool(*app, std::move(job));
  if (!r) {
    base::log::warn(kModule, op == Op::save ? "save failed" : "remove failed", {{"key", key}, {"error", r.message()}});
    co_return inv.reply.reject((op == Op::save ? "Failed to save item: " : "Failed to remove item: ") + r.message());
  }
  inv.reply.resolve(nullptr);
}

class KeychainPlugin final : public shell::Plugin {
 public:
  explicit KeychainPlugin(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}
  std::string_view name() const override { return "keychain"; }

  void handle(shell::App& app, std::string_view command, shell::Invocation inv) override {
    Op op;
    if (command == "get_item") op = Op::get;
    else if (command == "save_item") op = Op::save;
    else if (command == "remove_item") op = Op::remove;
    else return inv.reply.reject("Command plugin:keychain|" + std::string(command) + " not found");
    auto key = tavelin::read_arg<std::string>(inv.args(), inv.command, "key");
    if (!key) return inv.reply.reject(key.message());
    if (key->empty()) return inv.reply.reject(tavelin::invalid_args_text("key", inv.command, "the key is empty"));
    std::string secret;
    if (op == Op::save) {
      auto password = tavelin::read_arg<std::string>(inv.args(), inv.command, "password");
      if (!password) return inv.reply.reject(password.message());
      secret = std::move(*password);
    }
    app.runtime().spawn(run(&app, store_, op, std::move(*key), std::move(secret), std::move(inv)));
  }

 private:
  std::shared_ptr<SecretStore> store_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_keychain_plugin(std::shared_ptr<SecretStore> store) {
  return std::make_unique<KeychainPlugin>(std::move(store));
}

base::Result<std::optional<std::string>> SimulatedSecretStore::get(const std::string& key) {
  std::lock_guard lock(mu_);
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

void SimulatedSecretStore::fail_with(std::string failure) {
  std::lock_guard lock(mu_);
  failure_ = std::move(failure);
}

std::map<std::string, std::string> SimulatedSecretStore::items() const {
  std::lock_guard lock(mu_);
  return items_;
}

}  // namespace plugins
