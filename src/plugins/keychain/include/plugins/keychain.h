#pragma once
// "plugin:keychain": secrets the pages keep in the system's secure storage (API keys the user
// typed in), never in local storage or the database.
//
//   get_item {key}              -> the stored text, or null when there is none
//   save_item {key, password}   -> null; replaces what the key held
//   remove_item {key}           -> null; removing a key that holds nothing is no error
// Failures read "Failed to read item: ...", "Failed to save item: ...", "Failed to remove item: ...".
// The store is called on the blocking pool: the Secret Service may take its time (or wait on an
// unlock prompt), and the main thread never waits for it.
#include <base/result.h>
#include <shell/plugin.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace plugins {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual base::Result<std::optional<std::string>> get(const std::string& key) = 0;
  virtual base::Result<void> save(const std::string& key, const std::string& secret) = 0;
  virtual base::Result<void> remove(const std::string& key) = 0;
};

struct SecretServiceOptions {
  // Names the items' schema, so that they are this application's alone ("com.example.app").
  std::string schema;
  // Shown in keyring managers before the key: "Tavelin: embedding_api_key".
  std::string label;
  // A call still unanswered after this (a prompt nobody answers, a hung daemon) is given up.
  std::chrono::milliseconds timeout{20'000};
};

// The Secret Service over libsecret, in the default collection (the login keyring).
std::shared_ptr<SecretStore> make_secret_service_store(SecretServiceOptions options);

// For tests: a map in memory; `fail_with` makes every call fail with that text.
class SimulatedSecretStore final : public SecretStore {
 public:
  base::Result<std::optional<std::string>> get(const std::string& key) override;
  base::Result<void> save(const std::string& key, const std::string& secret) override;
  base::Result<void> remove(const std::string& key) override;
  void fail_with(std::string failure);
  std::map<std::string, std::string> items() const;

 private:
  mutable std::mutex mu_;
  std::string failure_;
  std::map<std::string, std::string> items_;
};

std::unique_ptr<shell::Plugin> make_keychain_plugin(std::shared_ptr<SecretStore> store);

}  // namespace plugins
