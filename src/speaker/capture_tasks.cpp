#include <speaker/capture_tasks.h>

#include <speaker/signal_processing.h>

#include <base/log.h>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <limits>
#include <vector>

namespace tavelin::speaker {
namespace {
constexpr std::string_view kModule = "tavelin::speaker";
// Room for two chunks of the default hop: a quiet chunk may wait for the next one.
constexpr std::size_t kBatch = 2048;
constexpr std::uint64_t kContinuousYieldEvery = 1024;
// Continuous recordings start with room for this much audio and grow as they record.
constexpr std::uint64_t kContinuousInitialSecs = 10;

enum class LoopEnd { stopped, stream_ended, limit, failed };

Guarded<TaskSlot>& slot_of(AudioState& state, CaptureSource source) {
  return source == CaptureSource::system ? state.capture_task : state.mic_task;
}

// Empties the task's own slot however the task ends, an exception included; after an abort the
// stop command has taken the handle out already and this finds nothing of ours.
class SlotRelease {
 public:
  explicit SlotRelease(CaptureTaskInputs& in) : in_(in) {}
  ~SlotRelease() { clear_own_slot(slot_of(*in_.state, in_.source), *in_.task_id); }
  SlotRelease(const SlotRelease&) = delete;
  SlotRelease& operator=(const SlotRelease&) = delete;

 private:
  CaptureTaskInputs& in_;
};

std::string failure_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return std::string("the capture task failed: ") + x.what();
  } catch (...) {
    return "the capture task failed";
  }
}

// The task's last step: empty its own slot; a capture that ended by itself (its stream ended or
// the task failed) also clears the capturing flag and tells the pages, since no stop command will.
void leave_slot(CaptureTaskInputs& in, LoopEnd end, const std::string& reason) {
  const bool mine = clear_own_slot(slot_of(*in.state, in.source), *in.task_id);
  if ((end != LoopEnd::stream_ended && end != LoopEnd::failed) || !mine) return;
  base::log::warn(kModule, "capture ended by itself", {{"capture", in.names.label}, {"reason", reason}});
  if (in.source == CaptureSource::system) in.state->is_capturing.set(false);
  in.app->emit(in.names.stopped, nullptr);
}

std::string end_reason_text(const SampleStream& stream) {
  const char* r = stream.end_reason();
  return r ? r : "the capture stream ended";
}

shell::Task<LoopEnd> vad_loop(SampleStream& stream, SpeechSegmenter& segmenter, const StopListener& stop,
                              std::uint64_t hop) {
  auto ex = co_await asio::this_coro::executor;
  if (stop.requested()) co_return LoopEnd::stopped;
  hop = std::max<std::uint64_t>(hop, 1);
  std::vector<float> batch(kBatch);
  std::uint64_t since_yield = 0;
  for (;;) {
    // Nothing happens before a chunk completes, so sleep until the audio thread has delivered it;
    // a quiet chunk that changes nothing at once can wait for the next one (half the wake-ups
    // while the source is silent; level events still go out as their chunk completes).
    const std::uint64_t until = segmenter.until_chunk();
    const std::uint64_t until_quiet = segmenter.quiet_chunk_can_wait() ? until + hop : until;
    const auto next = co_await stream.next(batch,
                                           static_cast<std::size_t>(std::min<std::uint64_t>(until, batch.size())),
                                           static_cast<std::size_t>(std::min<std::uint64_t>(until_quiet, batch.size())),
                                           segmenter.quiet_level());
    if (next.kind == SampleStream::Next::ended) co_return LoopEnd::stream_ended;
    // A busy capture lets the other tasks of its worker run once per hop of samples or so. A
    // wait for samples has let them run already; samples that were there without one make the
    // task step aside before it goes on, and so does a long batch on its way.
    if (next.waited) {
      since_yield = 0;
    } else if (since_yield >= hop) {
      since_yield = 0;
      co_await asio::post(ex, asio::use_awaitable);
    }
    std::span<const float> got(batch.data(), next.count);
    while (!got.empty()) {
      // Up to the end of a chunk at a time, so a stop is seen before the next chunk is processed.
      const std::size_t took = segmenter.feed(got);
      got = got.subspan(took);
      if (stop.requested()) co_return LoopEnd::stopped;
      since_yield += took;
      if (since_yield >= 2 * hop && !got.empty()) {
        since_yield = 0;
        co_await asio::post(ex, asio::use_awaitable);
      }
    }
    if (stop.requested()) co_return LoopEnd::stopped;
  }
}

shell::Task<LoopEnd> continuous_loop(shell::App& app, SampleStream& stream, std::vector<float>& recording,
                                     const StopListener& stop, std::uint32_t rate, std::uint64_t max_secs) {
  auto ex = co_await asio::this_coro::executor;
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t limit = 0;
  if (__builtin_mul_overflow(std::uint64_t{rate}, max_secs, &limit)) limit = std::numeric_limits<std::uint64_t>::max();
  const auto max_elapsed = std::chrono::seconds(static_cast<std::int64_t>(
      std::min<std::uint64_t>(max_secs, std::numeric_limits<std::int64_t>::max() / 1'000'000'000)));
  std::vector<float> batch(kBatch);
  std::uint64_t since_yield = 0;
  for (;;) {
    if (stop.requested()) co_return LoopEnd::stopped;
    const auto next = co_await stream.next(batch, kBatch);
    if (next.kind == SampleStream::Next::ended) {
      base::log::warn(kModule, "Audio stream ended unexpectedly", {{"capture", "system"}});
      co_return LoopEnd::stream_ended;
    }
    for (std::size_t i = 0; i < next.count; ++i) {
      if (stop.requested()) co_return LoopEnd::stopped;  // a sample after the stop is not kept
      recording.push_back(batch[i]);
      if (++since_yield >= kContinuousYieldEvery) {
        since_yield = 0;
        co_await asio::post(ex, asio::use_awaitable);
      }
      const auto elapsed = std::chrono::steady_clock::now() - started;
      if (rate != 0 && recording.size() % rate == 0) {
        app.emit("recording-progress", std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
      }
      if (recording.size() >= limit || elapsed >= max_elapsed) co_return LoopEnd::limit;
    }
  }
}

void emit_recording(shell::App& app, std::vector<float>& recording, const VadConfig& config, std::uint32_t rate) {
  if (recording.empty()) {
    base::log::warn(kModule, "No audio captured in continuous mode");
    app.emit("audio-encoding-error", "No audio recorded");
    return;
  }
  apply_noise_gate_in_place(recording, config.noise_gate_threshold);
  normalize_audio_level_in_place(recording, 0.1f);
  auto wav = samples_to_wav_b64(rate, recording);
  if (wav) {
    app.emit("speech-detected", *wav);
  } else {
    base::log::error(kModule, "Failed to encode continuous audio: " + wav.message());
    app.emit("audio-encoding-error", wav.message());
  }
}
}  // namespace

StopListener::StopListener(shell::App& app, const std::string& event, std::shared_ptr<CaptureChannel> wake)
    : flag_(std::make_shared<std::atomic<bool>>(false)) {
  // The handler owns shares of what it touches: the shell may still run a copy after unlisten.
  listening_ = app.subscribe(event, [flag = flag_, wake = std::move(wake)](const base::Json&) {
    flag->store(true, std::memory_order_release);
    if (wake) wake->interrupt();
  });
}

CaptureTaskInputs make_task_inputs(shell::App& app, std::shared_ptr<AudioState> state, CaptureSource source,
                                   std::unique_ptr<SampleStream> stream, const VadConfig& config) {
  CaptureTaskInputs in;
  in.app = &app;
  in.state = std::move(state);
  in.source = source;
  in.sample_rate = stream->sample_rate();
  in.stream = std::move(stream);
  in.config = config;
  in.names = source == CaptureSource::system ? CaptureEventNames::system() : CaptureEventNames::mic();
  in.stop = std::make_unique<StopListener>(app, in.names.stop, in.stream->channel());
  in.task_id = std::make_shared<std::atomic<std::uint64_t>>(0);
  return in;
}

namespace {

// What one capture task does between its start and its end; run_capture_task is the rest.
class CaptureJob {
 public:
  virtual ~CaptureJob() = default;
  // The task's loop (it may throw; an abort surfaces as an exception at a wait).
  virtual shell::Task<LoopEnd> run(CaptureTaskInputs& in) = 0;
  // After a loop that was not aborted: the task's own report and what it delivers.
  virtual void finish(CaptureTaskInputs& in, LoopEnd end) = 0;
};

// Both tasks' frame: start after the start command has stored the handle, run the job, and end
// the same way however it ended (the stream released, the slot emptied, a capture that ended by
// itself reported).
shell::Task<void> run_capture_task(CaptureTaskInputs in, std::unique_ptr<CaptureJob> job) {
  SlotRelease release(in);
  auto ex = co_await asio::this_coro::executor;
  // Never run inline inside the start command's store of our handle.
  co_await asio::post(ex, asio::use_awaitable);
  auto cancel = co_await asio::this_coro::cancellation_state;
  LoopEnd end = LoopEnd::stopped;
  bool aborted = false;
  std::string failure;
  try {
    end = co_await job->run(in);
  } catch (...) {
    // An abort surfaces as an exception at the wait; the stop command owns the slot then.
    if (cancel.cancelled() != asio::cancellation_type::none) {
      aborted = true;
    } else {
      end = LoopEnd::failed;
      failure = failure_text(std::current_exception());
    }
  }
  const std::string reason = end == LoopEnd::failed ? failure : end_reason_text(*in.stream);
  in.stop.reset();
  if (aborted) {
    // What an aborted task had is lost; its stream goes now.
    in.stream.reset();
    base::log::debug(kModule, "capture task aborted", {{"capture", in.names.label}});
    co_return;
  }
  if (end == LoopEnd::failed)
    base::log::error(kModule, "capture task failed", {{"capture", in.names.label}, {"error", failure}});
  job->finish(in, end);
  in.stream.reset();
  leave_slot(in, end, reason);
}

const char* how_text(LoopEnd end) {
  switch (end) {
    case LoopEnd::stopped: return "stopped";
    case LoopEnd::limit: return "limit";
    case LoopEnd::failed: return "failed";
    case LoopEnd::stream_ended: break;
  }
  return "stream ended";
}

// Speech detection: segments go out as the segmenter finds them.
class VadJob final : public CaptureJob {
 public:
  shell::Task<LoopEnd> run(CaptureTaskInputs& in) override {
    SpeechSegmenter segmenter(in.config, in.sample_rate, in.names,
                              [app = in.app](const std::string& event, const base::Json& payload) {
                                app->emit(event, payload);
                              });
    const LoopEnd end = co_await vad_loop(*in.stream, segmenter, *in.stop, in.config.hop_size);
    chunks_ = segmenter.chunk_index();
    co_return end;
  }
  void finish(CaptureTaskInputs& in, LoopEnd end) override {
    base::log::info(kModule, "capture task ended",
                    {{"capture", in.names.label}, {"how", how_text(end)}, {"chunks", chunks_}});
  }

 private:
  std::uint64_t chunks_ = 0;
};

// Continuous recording: everything until the stop or the limit, delivered as one segment.
class ContinuousJob final : public CaptureJob {
 public:
  shell::Task<LoopEnd> run(CaptureTaskInputs& in) override {
    std::uint64_t initial = 0;
    if (__builtin_mul_overflow(std::uint64_t{in.sample_rate},
                               std::min(in.config.max_recording_duration_secs, kContinuousInitialSecs), &initial))
      initial = 0;
    recording_.reserve(static_cast<std::size_t>(initial));
    in.app->emit("continuous-recording-start", in.config.max_recording_duration_secs);
    co_return co_await continuous_loop(*in.app, *in.stream, recording_, *in.stop, in.sample_rate,
                                       in.config.max_recording_duration_secs);
  }
  void finish(CaptureTaskInputs& in, LoopEnd end) override {
    base::log::info(kModule, "continuous recording ended",
                    {{"capture", in.names.label}, {"how", how_text(end)}, {"samples", recording_.size()}});
    // What was recorded before a failure is still delivered.
    emit_recording(*in.app, recording_, in.config, in.sample_rate);
    in.app->emit("continuous-recording-stopped", nullptr);
    recording_ = {};
  }

 private:
  std::vector<float> recording_;
};

}  // namespace

shell::Task<void> run_vad_capture(CaptureTaskInputs in) {
  return run_capture_task(std::move(in), std::make_unique<VadJob>());
}

shell::Task<void> run_continuous_capture(CaptureTaskInputs in) {
  return run_capture_task(std::move(in), std::make_unique<ContinuousJob>());
}

}  // namespace tavelin::speaker
