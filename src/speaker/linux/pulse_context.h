#pragma once
// The one owner of a PulseAudio connection: a threaded main loop and its context.
//
// Threading contract: every libpulse call on the context or its streams is made with the main
// loop locked (Lock), from any thread but the main loop's own; libpulse callbacks run on the
// main loop's thread with the lock held and only record results and signal(). Waiting is done
// only through wait(), which gives up when the context fails or the time runs out.
#include <base/result.h>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavelin::speaker::pulse {

class PulseContext {
 public:
  static base::Result<std::shared_ptr<PulseContext>> connect(const char* client_name,
                                                             std::chrono::milliseconds timeout);
  ~PulseContext();
  PulseContext(const PulseContext&) = delete;
  PulseContext& operator=(const PulseContext&) = delete;

  class Lock {
   public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };
  Lock lock() { return Lock(loop_); }

  // Waits (lock held) until `done()` is true. Fails when the context leaves the ready state or
  // when `timeout` passes; `what` names the awaited step in the error.
  base::Result<void> wait(Lock& held, const std::function<bool()>& done, std::chrono::milliseconds timeout,
                          std::string_view what);
  // Waits for an operation to complete, then releases it. A null operation is a failed call.
  base::Result<void> wait_operation(Lock& held, pa_operation* op, std::chrono::milliseconds timeout,
                                    std::string_view what);

  // From callbacks: wakes wait().
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  static void signal_cb(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

  bool good();  // locks
  bool good_locked() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx_)); }
  pa_context* get() const { return ctx_; }
  pa_threaded_mainloop* loop() const { return loop_; }
  // The context's last error as text.
  std::string error_text() const;

 private:
  PulseContext() = default;
  static void on_state(pa_context* c, void* userdata);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
};

}  // namespace tavelin::speaker::pulse
