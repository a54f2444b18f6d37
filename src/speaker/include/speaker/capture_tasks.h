#pragma once
// The two capture tasks: speech detection (both sources) and continuous recording (system
// audio). Each owns its stream and releases it, and then its slot of AudioState, when it ends.
#include <speaker/audio_state.h>
#include <speaker/sample_stream.h>
#include <speaker/speech_segmenter.h>
#include <speaker/vad_config.h>

#include <shell/app.h>
#include <shell/runtime.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tavelin::speaker {

// Listens for a stop event for as long as it lives; the listener sets a flag and wakes the
// capture's consumer.
class StopListener {
 public:
  StopListener(shell::App& app, const std::string& event, std::shared_ptr<CaptureChannel> wake = nullptr);
  StopListener(const StopListener&) = delete;
  StopListener& operator=(const StopListener&) = delete;

  bool requested() const { return flag_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
  shell::Subscription listening_;  // safe to drop whenever the task's frame goes
};

enum class CaptureSource { system, mic };

struct CaptureTaskInputs {
  shell::App* app = nullptr;
  std::shared_ptr<AudioState> state;
  CaptureSource source = CaptureSource::system;
  std::unique_ptr<SampleStream> stream;
  std::uint32_t sample_rate = 0;
  VadConfig config;  // the task's own copy
  CaptureEventNames names;
  // Registered by the start command before the task is launched, so no stop can be missed.
  std::unique_ptr<StopListener> stop;
  // The task's own handle id, written by the start command while it stores the handle.
  std::shared_ptr<std::atomic<std::uint64_t>> task_id;
};

// Builds the inputs of a task for `source`, listening for its stop event from now on.
CaptureTaskInputs make_task_inputs(shell::App& app, std::shared_ptr<AudioState> state, CaptureSource source,
                                   std::unique_ptr<SampleStream> stream, const VadConfig& config);

shell::Task<void> run_vad_capture(CaptureTaskInputs in);
shell::Task<void> run_continuous_capture(CaptureTaskInputs in);

}  // namespace tavelin::speaker
