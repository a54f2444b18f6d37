// Secrets in the Secret Service (gnome-keyring, KWallet's bridge, KeePassXC...) through libsecret.
#include <plugins/keychain.h>

#include <libsecret/secret.h>

#include <condition_variable>
#include <thread>

namespace plugins {

namespace {

// Cancels a call that has not finished within its time: an unlock prompt nobody answers would
// otherwise hold a blocking-pool thread for good.
class CancelAfter {
 public:
  // The thread starts in the body, once the mutex, condition variable and flag it uses are built.
  explicit CancelAfter(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    watchdog_ = std::thread([this, limit] {
      std::unique_lock lock(mu_);
      // Yields false just when the limit passes with done_ still false. If the call ends before
      // this thread starts waiting, done_ is already true and the wait returns at once, so no
      // notification is missed.
      if (!cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
    });
  }
  ~CancelAfter() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    // Joined before the unref, as the watchdog may still be cancelling the object.
    watchdog_.join();
    g_object_unref(cancellable_);
  }
  CancelAfter(const CancelAfter&) = delete;
  CancelAfter& operator=(const CancelAfter&) = delete;
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watchdog_;
};

// Takes ownership of `error` and frees it. The watchdog alone cancels the cancellable, so a
// cancelled call is reported as a timeout.
base::Error take_error(GError* error, const char* fallback) {
  if (!error) return base::Error{fallback};
  std::string text = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                         ? "the secure storage did not answer in time"
                         : std::string(error->message);
  g_error_free(error);
  return base::Error{std::move(text)};
}

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(SecretServiceOptions options) : options_(std::move(options)) {
    // Borrowed from options_, which must therefore stay unchanged for as long as the schema is
    // used.
    schema_.name = options_.schema.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // A null name ends the attribute list.
    schema_.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  base::Result<std::optional<std::string>> get(const std::string& key) override {
    // Locked before the deadline starts, so queueing costs none of the call's own time: with the
    // default 20 seconds, a call behind two stuck ones may wait 40 before its own 20 begin. The
    // deadline is destroyed first, joining its thread while the lock is still held.
    std::lock_guard lock(mu_);
    CancelAfter deadline(options_.timeout);
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(&schema_, deadline.get(), &error, "account", key.c_str(), nullptr);
    if (error) return take_error(error, "lookup failed");
    // No error and no value: the key holds nothing, which is a success with an empty optional.
    if (!value) return std::optional<std::string>{};
    std::optional<std::string> out(value);
    secret_password_free(value);
    return out;
  }

  base::Result<void> save(const std::string& key, const std::string& secret) override {
    std::lock_guard lock(mu_);
    CancelAfter deadline(options_.timeout);
    GError* error = nullptr;
    // For display; get and remove find the item by its `account` attribute.
    const std::string label = options_.label + ": " + key;
    const gboolean ok = secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                   deadline.get(), &error, "account", key.c_str(), nullptr);
    if (!ok || error) return take_error(error, "the secure storage refused the item");
    return {};
  }

  base::Result<void> remove(const std::string& key) override {
    std::lock_guard lock(mu_);
    CancelAfter deadline(options_.timeout);
    GError* error = nullptr;
    // FALSE without an error: there was nothing to remove.
    secret_password_clear_sync(&schema_, deadline.get(), &error, "account", key.c_str(), nullptr);
    if (error) return take_error(error, "removal failed");
    return {};
  }

 private:
  SecretServiceOptions options_;
  SecretSchema schema_{};
  std::mutex mu_;  // one call at a time: each runs a main context of its own
};

}  // namespace

std::shared_ptr<SecretStore> make_secret_service_store(SecretServiceOptions options) {
  return std::make_shared<SecretServiceStore>(std::move(options));
}

}  // namespace plugins
