#pragma once
// The audio subsystem's shared state: created once at start-up, handed to the state registry.
#include <speaker/vad_config.h>

#include <shell/runtime.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace tavelin::speaker {

// A value behind its own lock, held only to read, copy or replace it.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  // Runs `fn(value&)` under the lock; `fn` must not wait.
  template <class F>
  auto with(F&& fn) {
    std::lock_guard lock(mu_);
    return fn(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

// The slot of one capture task: its handle while it runs, and a mark while a start is opening
// the source (so a second start is refused and a stop waits for the task about to be stored).
struct TaskSlot {
  std::optional<shell::TaskHandle> handle;
  bool starting = false;
  // A task clears its slot as it ends; a handle whose task is over counts as none all the same,
  // so nothing a task failed to do can block every later start.
  bool running() const { return handle && !handle->is_finished(); }
};

struct AudioState {
  Guarded<TaskSlot> capture_task;
  Guarded<VadConfig> current_vad_config;
  Guarded<bool> is_capturing{false};
  Guarded<TaskSlot> mic_task;
  std::atomic<bool> mic_starting{false};
};

// Empties `slot` when it still holds the handle of task `task_id`; a start that ran while a stop
// was waiting for this task may already have stored its own task there. The id is read under the
// slot's lock: the start stores it while holding that lock, and a task that ends before the start
// has let go must still find its own id, not the zero it held before.
inline bool clear_own_slot(Guarded<TaskSlot>& slot, const std::atomic<std::uint64_t>& task_id) {
  return slot.with([&](TaskSlot& s) {
    if (!s.handle || s.handle->id() != task_id.load()) return false;
    s.handle.reset();
    return true;
  });
}

}  // namespace tavelin::speaker
