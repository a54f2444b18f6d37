#pragma once
// An AudioHost without a sound server: devices from lists, captures that play scripted samples
// (or samples a test pushes as the audio thread would), and failures on demand.
#include <speaker/audio_host.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tavelin::speaker {

// One simulated capture. The test (or the script thread) plays the platform's audio thread.
class SimulatedCapture {
 public:
  SimulatedCapture(std::shared_ptr<CaptureChannel> channel, std::uint32_t rate, CaptureTarget target);
  ~SimulatedCapture();

  const CaptureTarget& target() const { return target_; }
  std::uint32_t rate() const { return rate_; }

  // One platform callback: what does not fit into the ring is dropped.
  void push(std::span<const float> samples);
  // Delivers every sample in callbacks of `block` samples, waiting for room instead of dropping.
  // Returns false when the capture was released first.
  bool feed(std::span<const float> samples, std::size_t block = 480);
  // Delivers in callbacks of `block` samples at the pace of the sample rate.
  bool feed_real_time(std::span<const float> samples, std::size_t block = 480);
  // The platform stream ends (device removed, server gone).
  void end(const char* reason = "the simulated device went away");

  bool released() const { return released_.load(); }
  // Waits until the consumer has read everything written so far.
  bool wait_drained(std::chrono::milliseconds timeout) const;
  CaptureChannel& channel() { return *channel_; }
  // What the platform does when the consumer releases the stream; joins the script thread.
  void release();

 private:
  friend class SimulatedAudioHost;

  std::shared_ptr<CaptureChannel> channel_;
  std::uint32_t rate_;
  CaptureTarget target_;
  std::atomic<bool> released_{false};
  std::thread script_;  // the script's audio thread, when there is one
  std::mutex push_mu_;  // the test and a script thread must not both produce
};

class SimulatedAudioHost final : public AudioHost {
 public:
  enum class Step { resolve_output, resolve_input, open_output, open_input, list_output, list_input, settings };
  // What each capture opened from now on plays on its own audio thread.
  struct Script {
    std::vector<float> samples;
    bool real_time = false;     // at the sample rate in 10 ms callbacks; else as fast as read
    bool then_silence = false;  // zeros at the sample rate until released
    bool then_end = false;      // the stream ends after the samples
    std::size_t block = 480;    // samples per callback
  };

  SimulatedAudioHost();
  ~SimulatedAudioHost() override;

  void set_output_devices(std::vector<AudioDevice> devices);
  void set_input_devices(std::vector<AudioDevice> devices);
  void set_sample_rate(std::uint32_t hz);
  // Without a server every step fails as a refused connection does; the settings still open.
  void set_server_reachable(bool reachable);
  // The next `count` calls of `step` fail with `text` (count < 0: every call).
  void fail(Step step, std::string text, int count = 1);
  void set_script(CaptureTarget::Kind kind, Script script);
  void clear_script(CaptureTarget::Kind kind);

  // Captures opened so far, oldest first.
  std::vector<std::shared_ptr<SimulatedCapture>> captures(CaptureTarget::Kind kind) const;
  std::shared_ptr<SimulatedCapture> last_capture(CaptureTarget::Kind kind) const;
  // Waits for the n-th capture (1-based) of `kind` to be opened.
  std::shared_ptr<SimulatedCapture> wait_for_capture(CaptureTarget::Kind kind, std::size_t n,
                                                     std::chrono::milliseconds timeout) const;
  int calls(Step step) const;
  int settings_opened() const;

  base::Result<CaptureTarget> resolve_output(const std::optional<std::string>& device_id) override;
  base::Result<CaptureTarget> resolve_input(const std::optional<std::string>& device_id) override;
  base::Result<std::unique_ptr<SampleStream>> open_capture(const CaptureTarget& target) override;
  base::Result<std::vector<AudioDevice>> list_output_devices() override;
  base::Result<std::vector<AudioDevice>> list_input_devices() override;
  base::Result<void> open_sound_settings() override;
  base::Result<void> open_access_settings() override;

 private:
  base::Result<void> check(Step step);  // requires mu_
  base::Result<CaptureTarget> resolve(CaptureTarget::Kind kind, const std::optional<std::string>& id);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<AudioDevice> outputs_, inputs_;
  std::uint32_t rate_ = 48000;
  bool reachable_ = true;
  struct Failure {
    std::string text;
    int remaining;
  };
  std::map<Step, Failure> failures_;
  std::map<Step, int> calls_;
  std::map<CaptureTarget::Kind, Script> scripts_;
  std::map<CaptureTarget::Kind, std::vector<std::shared_ptr<SimulatedCapture>>> captures_;
  int settings_opened_ = 0;
};

}  // namespace tavelin::speaker
