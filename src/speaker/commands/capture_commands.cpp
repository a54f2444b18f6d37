// Starting and stopping the two capture tasks.
#include "command_support.h"

#include <speaker/capture_tasks.h>

#include <base/log.h>

#include <chrono>

namespace tavelin::speaker::detail {
namespace {
using namespace std::chrono_literals;

// How long stop_task() lets a task end by itself after the stop event before aborting it.
constexpr auto kStopGrace = 1500ms;
constexpr auto kMicRetryDelay = 250ms;
// A stop that finds a start still opening its source waits for it, at most this long, so that
// the task that start launches does not escape the stop.
constexpr auto kStartWaitLimit = 10s;
constexpr auto kStartPoll = 10ms;

// Both ends are included: 8000 and 96000 pass, 96001 does not.
bool rate_in_range(std::uint32_t rate) { return rate >= 8000 && rate <= 96000; }

// Clears the slot's start mark on every way out of a system-audio start.
class StartingMark {
 public:
  explicit StartingMark(Guarded<TaskSlot>& slot) : slot_(slot) {}
  ~StartingMark() {
    if (armed_) slot_.with([](TaskSlot& s) { s.starting = false; });
  }
  // Called once launch() has cleared the mark itself: by the time this object goes out of scope,
  // the mark may belong to a later start.
  void dismiss() { armed_ = false; }

 private:
  Guarded<TaskSlot>& slot_;
  bool armed_ = true;
};

// Clears the microphone's start flag on every way out, errors and exceptions included. It needs no
// dismiss(), since launch() does not touch this flag.
class MicStartingFlag {
 public:
  explicit MicStartingFlag(std::atomic<bool>& flag) : flag_(flag) {}
  ~MicStartingFlag() { flag_.store(false); }

 private:
  std::atomic<bool>& flag_;
};

// Polls until the condition turns false or the limit passes. The caller is not told which, so it
// must cope with a start that is still under way.
template <class Pred>
shell::Task<void> wait_while(Pred starting) {
  const auto deadline = std::chrono::steady_clock::now() + kStartWaitLimit;
  while (starting() && std::chrono::steady_clock::now() < deadline) co_await shell::Runtime::sleep(kStartPoll);
}

// Launches the task and stores its handle in one hold of the slot's lock, so the task (which
// first yields) always finds its own id set when it comes to empty the slot.
void launch(shell::App& app, Guarded<TaskSlot>& slot, CaptureTaskInputs in, bool continuous) {
  // Taken before the inputs are moved away; the task shares this id and compares it with the
  // slot's handle when it cleans up.
  auto id = in.task_id;
  auto task = continuous ? run_continuous_capture(std::move(in)) : run_vad_capture(std::move(in));
  slot.with([&](TaskSlot& s) {
    auto handle = app.runtime().spawn(std::move(task));
    id->store(handle.id());
    s.handle = std::move(handle);  // a stale handle still found here is dropped, its task left alone
    s.starting = false;
  });
}

// Takes the handle out, sends the stop event, waits, and aborts a task that did not end.
shell::Task<void> stop_task(shell::App& app, Guarded<TaskSlot>& slot, const std::string& stop_event,
                            std::string_view timeout_line) {
  // Taking the handle under the lock gives it one owner: a second stop finds nothing and returns.
  // The ending task no longer finds itself in the slot either, so it does not report that it ended
  // by itself.
  auto handle = slot.with([](TaskSlot& s) {
    auto h = std::move(s.handle);
    s.handle.reset();
    return h;
  });
  if (!handle) co_return;
  app.emit(stop_event, nullptr);
  // Returns as soon as the task ends, so a task done after 200 ms costs no more than that.
  if (!co_await handle->wait_for(kStopGrace)) {
    base::log::warn(kModule, timeout_line);
    handle->abort();
  }
}

// Claims the slot, settles the configuration, finds and opens the device, then launches the task.
// Any failure before the launch leaves through StartingMark, which frees the slot for the next
// start.
shell::Task<base::Result<void>> start_system(CommandContext c, std::shared_ptr<AudioHost> host,
                                             std::optional<VadConfig> given, std::optional<std::string> device) {
  auto state_r = audio_state(c);
  if (!state_r) co_return base::err("Failed to acquire lock: ", state_r.message());
  auto state = *state_r;
  auto& app = *c.app;

  // The test and the mark share one hold of the lock; apart, two starts could both find the slot
  // free and open the device twice.
  const bool busy = state->capture_task.with([](TaskSlot& s) {
    if (s.running() || s.starting) return true;
    s.starting = true;
    return false;
  });
  if (busy) {
    base::log::warn(kModule, "Capture already running");
    co_return base::err("Capture already running");
  }
  // Created only after the busy check, so a refused start does not clear the mark of the one that
  // is running.
  StartingMark mark(state->capture_task);

  if (given) {
    // The same checks as update_vad_config: an unchecked recording limit would let a continuous
    // recording grow without bound, and a zero hop would never end a chunk.
    if (auto valid = validate(*given); !valid) co_return valid.error();
    // The configuration stays stored even if opening the device fails below, and later starts will
    // use it.
    state->current_vad_config.set(*given);
  }

  // Two results are nested: the outer one tells whether the blocking call itself worked, the inner
  // one what the host answered. The lambda may capture by reference because this coroutine's frame
  // lives on while it waits.
  auto target = co_await app.runtime().run_blocking([&] { return host->resolve_output(device); });
  if (!target) co_return base::err("Failed to access system audio: ", target.message());
  if (!*target) {
    base::log::error(kModule, "Failed to create speaker input: " + target->message());
    co_return base::err("Failed to access system audio: ", target->message());
  }

  auto opened = co_await app.runtime().run_blocking([&] { return host->open_capture(target->value()); });
  if (!opened) co_return base::err("Failed to start system audio stream: ", opened.message());
  if (!*opened) co_return base::err("Failed to start system audio stream: ", opened->message());
  std::unique_ptr<SampleStream> stream = std::move(*opened).value();

  const std::uint32_t rate = stream->sample_rate();
  if (!rate_in_range(rate)) {
    base::log::error(kModule, "Invalid sample rate: " + std::to_string(rate));
    co_return base::err("Invalid sample rate: ", std::to_string(rate), ". Expected 8000-96000 Hz");
  }

  // Read back from the state, since the caller may have given no configuration.
  const VadConfig config = state->current_vad_config.get();
  if (config.hop_size == 0) co_return base::err("Invalid hop_size: must be at least 1");

  // The flag and the event come before the launch. A task whose stream ends at once clears the
  // flag and reports its end, and in the other order the flag could be set again after the capture
  // had gone.
  state->is_capturing.set(true);
  app.emit("capture-started", rate);
  auto inputs = make_task_inputs(app, state, CaptureSource::system, std::move(stream), config);
  // Disabled speech detection means a continuous recording.
  launch(app, state->capture_task, std::move(inputs), !config.enabled);
  mark.dismiss();
  base::log::info(kModule, "system audio capture started",
                  {{"capture", "system"}, {"sample_rate", rate}, {"mode", config.enabled ? "speech" : "continuous"}});
  co_return base::ok();
}

shell::Task<base::Result<void>> stop_system(CommandContext c) {
  auto state_r = audio_state(c);
  if (!state_r) co_return base::err("Failed to acquire task lock: ", state_r.message());
  auto state = *state_r;
  // Taking the handle while a start is still opening its device would find none, and the task
  // launched afterwards would run on.
  co_await wait_while([&] { return state->capture_task.with([](TaskSlot& s) { return s.starting; }); });
  co_await stop_task(*c.app, state->capture_task, "manual-stop-continuous",
                     "Capture task did not stop gracefully within 1.5s; aborting");
  co_await shell::Runtime::sleep(300ms);
  // A start that came in while we waited owns the flag now.
  const bool restarted = state->capture_task.with([](TaskSlot& s) { return s.running() || s.starting; });
  if (!restarted) state->is_capturing.set(false);
  co_await shell::Runtime::sleep(200ms);
  // Sent even when no capture was running, so a page waiting for the event gets its answer.
  c.app->emit("capture-stopped", nullptr);
  co_return base::ok();
}

shell::Task<base::Result<void>> start_mic(CommandContext c, std::shared_ptr<AudioHost> host,
                                          std::optional<std::string> device) {
  auto state_r = audio_state(c);
  if (!state_r) co_return base::err("Failed to acquire mic lock: ", state_r.message());
  auto state = *state_r;
  auto& app = *c.app;

  // A start that finds another one opening the microphone waits for it and then looks again: it
  // answers with the capture that start made, or makes one itself, never with a success that
  // did not happen.
  if (state->mic_starting.exchange(true)) {
    // exchange() returns the old value, so exactly one start gets false and goes on; the others
    // try again until that one clears the flag or the limit passes.
    base::log::info(kModule, "Mic capture start already in progress; waiting for it");
    const auto deadline = std::chrono::steady_clock::now() + kStartWaitLimit;
    do {
      if (std::chrono::steady_clock::now() >= deadline)
        co_return base::err("Failed to start microphone stream: another start did not finish");
      co_await shell::Runtime::sleep(kStartPoll);
    } while (state->mic_starting.exchange(true));
  }
  // Created only once the flag is won, so a start that gives up waiting leaves the other's flag
  // alone.
  MicStartingFlag starting(state->mic_starting);

  // Unlike the system-audio start, finding a running capture is a success here; the device asked
  // for is then not looked at.
  if (state->mic_task.with([](TaskSlot& s) { return s.running(); })) {
    base::log::info(kModule, "Mic capture already running; treating as success");
    co_return base::ok();
  }

  std::unique_ptr<SampleStream> stream;
  std::string last_cause;
  for (int attempt = 1; attempt <= 2 && !stream; ++attempt) {
    // Resolved afresh on each attempt, so the second does not reuse a stale target. Only a failed
    // opening is retried; a failed resolve ends the start at once.
    auto target = co_await app.runtime().run_blocking([&] { return host->resolve_input(device); });
    if (!target) co_return base::err("Failed to access microphone: ", target.message());
    if (!*target) {
      base::log::error(kModule, "Failed to create mic input: " + target->message());
      co_return base::err("Failed to access microphone: ", target->message());
    }
    auto opened = co_await app.runtime().run_blocking([&] { return host->open_capture(target->value()); });
    if (opened && *opened) {
      stream = std::move(*opened).value();
      break;
    }
    last_cause = opened ? opened->message() : opened.message();
    base::log::warn(kModule, "Mic stream start attempt " + std::to_string(attempt) + " failed: " + last_cause);
    // The pause follows the second failure too, so a start that cannot open the device takes at
    // least 500 ms to say so.
    co_await shell::Runtime::sleep(kMicRetryDelay);
  }
  if (!stream) {
    base::log::error(kModule, "Failed to start mic stream: " + last_cause);
    co_return base::err("Failed to start microphone stream: ", last_cause);
  }

  const std::uint32_t rate = stream->sample_rate();
  if (!rate_in_range(rate)) {
    base::log::error(kModule, "Invalid mic sample rate: " + std::to_string(rate));
    co_return base::err("Invalid mic sample rate: ", std::to_string(rate), ". Expected 8000-96000 Hz");
  }

  VadConfig config = state->current_vad_config.get();
  // Changes this copy only; the shared configuration keeps its setting for system audio.
  config.enabled = true;  // the microphone always detects speech
  if (config.hop_size == 0) co_return base::err("Invalid hop_size: must be at least 1");

  base::log::info(kModule, "mic capture started",
                  {{"sample_rate", rate}, {"device", device ? *device : std::string("none")}});
  app.emit("mic-capture-started", rate);
  auto inputs = make_task_inputs(app, state, CaptureSource::mic, std::move(stream), config);
  // The start flag falls when this function returns, after the handle is stored, so a waiting
  // start then finds the task running.
  launch(app, state->mic_task, std::move(inputs), false);
  co_return base::ok();
}

shell::Task<base::Result<void>> stop_mic(CommandContext c) {
  auto state_r = audio_state(c);
  if (!state_r) co_return base::err("Failed to acquire mic task lock: ", state_r.message());
  auto state = *state_r;
  // The microphone's opening phase is marked by this flag and not by the slot's starting field,
  // which start_mic() leaves unset.
  co_await wait_while([&] { return state->mic_starting.load(); });
  co_await stop_task(*c.app, state->mic_task, "mic-manual-stop",
                     "Mic capture task did not stop gracefully within 1.5s; aborting");
  co_await shell::Runtime::sleep(200ms);
  c.app->emit("mic-capture-stopped", nullptr);
  co_return base::ok();
}

}  // namespace

void register_capture_commands(CommandTable& table, std::shared_ptr<AudioHost> host) {
  table.add_async("start_system_audio_capture", opt<VadConfig>("vadConfig"), opt<std::string>("deviceId"),
                  [host](CommandContext c, std::optional<VadConfig> config, std::optional<std::string> device) {
                    // Each call passes its own share of the host, because the coroutine outlives
                    // this call to the lambda.
                    return start_system(c, host, std::move(config), std::move(device));
                  });
  table.add_async("stop_system_audio_capture", [](CommandContext c) { return stop_system(c); });
  table.add_async("start_mic_capture", opt<std::string>("deviceId"),
                  [host](CommandContext c, std::optional<std::string> device) {
                    return start_mic(c, host, std::move(device));
                  });
  table.add_async("stop_mic_capture", [](CommandContext c) { return stop_mic(c); });
  // Only asks the task to end: the handle stays in the slot, nothing waits for it or aborts it,
  // and a continuous recording still delivers what it has.
  table.add_async("manual_stop_continuous", [](CommandContext c) -> shell::Task<base::Result<void>> {
    c.app->emit("manual-stop-continuous", nullptr);
    co_await shell::Runtime::sleep(20ms);
    co_return base::ok();
  });
}

}  // namespace tavelin::speaker::detail
