/*
 * Opens a PulseAudio connection and turns its callback-driven interface into blocking calls with a
 * time limit. connect() starts the main loop thread, asks for the connection and sleeps in wait()
 * until the context is ready or has failed. State changes, the deadline timer and signals from
 * other callbacks wake that sleep, and wait() then tests its conditions again under the main loop
 * lock.
 */
#include "pulse_context.h"

#include <speaker/audio_host.h>

namespace tavelin::speaker::pulse {
namespace {

// Lives on the stack of wait(). The loop thread sets fired and the waiter reads it, both under the
// main loop lock, so a plain bool is enough.
struct Deadline {
  pa_threaded_mainloop* loop;
  bool fired = false;
};

void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* d = static_cast<Deadline*>(userdata);
  d->fired = true;
  pa_threaded_mainloop_signal(d->loop, 0);
}

}  // namespace

base::Result<std::shared_ptr<PulseContext>> PulseContext::connect(const char* client_name,
                                                                  std::chrono::milliseconds timeout) {
  std::shared_ptr<PulseContext> self(new PulseContext());
  self->loop_ = pa_threaded_mainloop_new();
  if (!self->loop_) return base::err("cannot create the sound-server main loop");
  self->ctx_ = pa_context_new(pa_threaded_mainloop_get_api(self->loop_), client_name);
  if (!self->ctx_) return base::err("cannot create the sound-server context");
  pa_context_set_state_callback(self->ctx_, &PulseContext::on_state, self->loop_);
  if (pa_threaded_mainloop_start(self->loop_) < 0) return base::err("cannot start the sound-server main loop");

  // Declared after self, so an early return unlocks before the destructor of PulseContext takes
  // the lock and stops the loop.
  Lock held(self->loop_);
  // No autospawn: a missing sound server is reported, not started behind the user's back.
  if (pa_context_connect(self->ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return base::err(kSoundServerUnreachable, ": ", self->error_text());
  auto ready = self->wait(
      held,
      [&] {
        const auto s = pa_context_get_state(self->ctx_);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
      },
      timeout, "the sound-server connection");
  if (!ready) return base::err(kSoundServerUnreachable, ": ", ready.message());
  // wait() tests the condition before the context's health, so a failed context also ends it with
  // success; this test tells the two apart.
  if (pa_context_get_state(self->ctx_) != PA_CONTEXT_READY)
    return base::err(kSoundServerUnreachable, ": ", self->error_text());
  return self;
}

PulseContext::~PulseContext() {
  if (loop_) {
    {
      Lock held(loop_);
      if (ctx_) {
        pa_context_set_state_callback(ctx_, nullptr, nullptr);
        pa_context_disconnect(ctx_);
        pa_context_unref(ctx_);
        ctx_ = nullptr;
      }
    }
    pa_threaded_mainloop_stop(loop_);  // must not hold the lock
    pa_threaded_mainloop_free(loop_);
  } else if (ctx_) {
    pa_context_unref(ctx_);
  }
}

void PulseContext::on_state(pa_context*, void* userdata) { signal_cb(static_cast<pa_threaded_mainloop*>(userdata)); }

bool PulseContext::good() {
  Lock held(loop_);
  return good_locked();
}

std::string PulseContext::error_text() const { return pa_strerror(pa_context_errno(ctx_)); }

base::Result<void> PulseContext::wait(Lock&, const std::function<bool()>& done, std::chrono::milliseconds timeout,
                                      std::string_view what) {
  Deadline deadline{loop_};
  const auto usec = static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
  pa_time_event* timer = pa_context_rttime_new(ctx_, pa_rtclock_now() + usec, &on_deadline, &deadline);
  base::Result<void> result;
  // done() comes first, so a result that arrives together with the deadline still counts. The loop
  // is needed because a signal meant for something else also ends the sleep.
  while (!done()) {
    if (!good_locked()) {
      result = base::err(error_text(), " (waiting for ", what, ")");
      break;
    }
    if (deadline.fired) {
      result = base::err("timed out waiting for ", what);
      break;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  // The timer points at the local deadline, so it must be gone before this frame is.
  if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  return result;
}

base::Result<void> PulseContext::wait_operation(Lock& held, pa_operation* op, std::chrono::milliseconds timeout,
                                                std::string_view what) {
  if (!op) return base::err("cannot ask for ", what, ": ", error_text());
  auto r = wait(
      held, [op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeout, what);
  // Cancelling keeps the operation's callback from running later against data the caller may have
  // given up.
  if (!r) pa_operation_cancel(op);
  pa_operation_unref(op);
  return r;
}

}  // namespace tavelin::speaker::pulse
