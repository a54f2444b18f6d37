/*
 * Simulates the key component in memory, so that shortcut code can run without a real keyboard
 * grab. Registrations, held keys, refusals and the call log share one mutex. The handler is copied
 * under that mutex but called after it is released, because a handler that called back into this
 * object would otherwise deadlock.
 */
#include <shortcuts/key_grabber.h>

#include <algorithm>

namespace tavelin::shortcuts {

base::Result<void> FakeKeyGrabber::register_shortcut(const Accelerator& acc) {
  std::lock_guard lock(mu_);
  // Logged before any check, so refused and duplicate attempts show up in calls() as well.
  calls_.push_back("+" + acc.to_string());
  for (const auto& [a, e] : refused_)
    if (a == acc) return base::Error{e};
  if (std::find(registered_.begin(), registered_.end(), acc) != registered_.end())
    return base::err(acc.to_string(), " is already registered");
  registered_.push_back(acc);
  return {};
}

base::Result<void> FakeKeyGrabber::unregister_shortcut(const Accelerator& acc) {
  Handler release;
  {
    std::lock_guard lock(mu_);
    calls_.push_back("-" + acc.to_string());
    for (const auto& [a, e] : refused_unregister_)
      if (a == acc) return base::Error{e};
    auto it = std::find(registered_.begin(), registered_.end(), acc);
    if (it == registered_.end()) return base::err(acc.to_string(), " is not registered");
    registered_.erase(it);
    // A key still held gets its release now, and leaves held_ so that it is not released by a
    // second unregister.
    if (auto h = std::find(held_.begin(), held_.end(), acc); h != held_.end()) {
      held_.erase(h);
      release = handler_;
    }
  }
  if (release) release(acc, KeyState::released);
  return {};
}

bool FakeKeyGrabber::is_registered(const Accelerator& acc) const {
  std::lock_guard lock(mu_);
  return std::find(registered_.begin(), registered_.end(), acc) != registered_.end();
}

void FakeKeyGrabber::set_handler(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

void FakeKeyGrabber::refuse(const Accelerator& acc, std::string error) {
  std::lock_guard lock(mu_);
  refused_.emplace_back(acc, std::move(error));
}

void FakeKeyGrabber::refuse_unregister(const Accelerator& acc, std::string error) {
  std::lock_guard lock(mu_);
  refused_unregister_.emplace_back(acc, std::move(error));
}

std::vector<Accelerator> FakeKeyGrabber::registered() const {
  std::lock_guard lock(mu_);
  return registered_;
}

std::vector<std::string> FakeKeyGrabber::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

// Does not check that `acc` is registered. A repeated press reaches the handler again but is kept
// in held_ only once.
void FakeKeyGrabber::fire(const Accelerator& acc, KeyState state) {
  Handler h;
  {
    std::lock_guard lock(mu_);
    h = handler_;
    auto it = std::find(held_.begin(), held_.end(), acc);
    if (state == KeyState::pressed && it == held_.end()) held_.push_back(acc);
    if (state == KeyState::released && it != held_.end()) held_.erase(it);
  }
  if (h) h(acc, state);
}

}  // namespace tavelin::shortcuts
