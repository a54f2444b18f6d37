#pragma once
// The global-shortcut component: grabs accelerators system-wide and reports their presses and
// releases. One press is reported per physical press (a held key's auto-repeat is not), and the
// release follows even when the modifiers were let go first. Every press gets its release: a
// shortcut unregistered while its key is held reports the release at once, since the real one
// will no longer reach us.
#include <base/result.h>
#include <shortcuts/accelerator.h>

#include <functional>
#include <mutex>
#include <vector>

namespace tavelin::shortcuts {

enum class KeyState { pressed, released };

class KeyGrabber {
 public:
  using Handler = std::function<void(const Accelerator&, KeyState)>;
  virtual ~KeyGrabber() = default;
  // Fails when the shortcut is registered already, when another program holds it, or when there
  // is no way to grab keys in this session.
  virtual base::Result<void> register_shortcut(const Accelerator& acc) = 0;
  virtual base::Result<void> unregister_shortcut(const Accelerator& acc) = 0;
  virtual bool is_registered(const Accelerator& acc) const = 0;
  // Called for each press and release, on the component's own thread.
  virtual void set_handler(Handler handler) = 0;
  // Empty when keys can be grabbed; otherwise why not.
  virtual std::string unavailable_reason() const = 0;
};

// A key component for tests: records registrations, refuses what it is told to refuse, and
// fires presses and releases on demand (on the caller's thread).
class FakeKeyGrabber final : public KeyGrabber {
 public:
  base::Result<void> register_shortcut(const Accelerator& acc) override;
  base::Result<void> unregister_shortcut(const Accelerator& acc) override;
  bool is_registered(const Accelerator& acc) const override;
  void set_handler(Handler handler) override;
  std::string unavailable_reason() const override { return {}; }

  // Registrations of `acc` fail with `error` (as another program holding it would).
  void refuse(const Accelerator& acc, std::string error);
  void refuse_unregister(const Accelerator& acc, std::string error);
  std::vector<Accelerator> registered() const;
  // Every register/unregister call in order: "+Ctrl+A", "-Ctrl+A".
  std::vector<std::string> calls() const;
  void fire(const Accelerator& acc, KeyState state);

 private:
  mutable std::mutex mu_;
  std::vector<Accelerator> registered_;
  std::vector<Accelerator> held_;
  std::vector<std::pair<Accelerator, std::string>> refused_, refused_unregister_;
  std::vector<std::string> calls_;
  Handler handler_;
};

}  // namespace tavelin::shortcuts
