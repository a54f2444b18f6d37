/*
 * Plays the part of a sound server in memory: it lists and resolves made-up devices and opens
 * captures whose samples come from the caller or from a script thread. open_capture() gives the
 * SampleStream and the SimulatedCapture the same channel, so what one pushes the other reads. The
 * host also keeps a reference to the captures it opened, so they can be looked up after their
 * stream is gone. Requests pass through check(), which counts them and may make them fail; mu_
 * guards the host's lists, settings and counters.
 */
#include <speaker/simulated_audio_host.h>

#include <base/log.h>

#include <algorithm>

namespace tavelin::speaker {
namespace {
constexpr std::string_view kModule = "tavelin::speaker";

// The device half: releasing the stream releases the simulated capture (and its script thread).
class SimulatedDevice final : public CaptureDevice {
 public:
  explicit SimulatedDevice(std::shared_ptr<SimulatedCapture> capture) : capture_(std::move(capture)) {}
  ~SimulatedDevice() override;

 private:
  std::shared_ptr<SimulatedCapture> capture_;
};
}  // namespace

SimulatedCapture::SimulatedCapture(std::shared_ptr<CaptureChannel> channel, std::uint32_t rate, CaptureTarget target)
    : channel_(std::move(channel)), rate_(rate), target_(std::move(target)) {
  channel_->set_sample_rate(rate);
}

SimulatedCapture::~SimulatedCapture() { release(); }

// The flag goes up before the join, because the feeding loops stop early only when they see it. A
// later call finds nothing to join, and the thread test keeps the script thread from waiting for
// itself.
void SimulatedCapture::release() {
  released_.store(true);
  if (script_.joinable() && script_.get_id() != std::this_thread::get_id()) script_.join();
}

namespace {
SimulatedDevice::~SimulatedDevice() { capture_->release(); }
}  // namespace

// The mutex lets one block through at a time when a script thread and another caller push
// together. Samples that come after release() are dropped without an error.
void SimulatedCapture::push(std::span<const float> samples) {
  std::lock_guard lock(push_mu_);
  if (released_.load()) return;
  channel_->push(samples);
}

// Pushes as fast as the reader makes room. With 1000 samples, a block of 480 and enough room, the
// pieces are 480, 480 and 40.
bool SimulatedCapture::feed(std::span<const float> samples, std::size_t block) {
  block = std::max<std::size_t>(block, 1);
  std::size_t at = 0;
  while (at < samples.size()) {
    if (released_.load()) return false;
    const std::size_t room = channel_->buffered() <= CaptureChannel::kRingCapacity
                                 ? CaptureChannel::kRingCapacity - channel_->buffered()
                                 : 0;
    const std::size_t n = std::min({block, samples.size() - at, room});
    // n is 0 only when the ring is full, since block is at least 1 and samples remain; the release
    // test above ends this polling if the stream is closed.
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    push(samples.subspan(at, n));
    at += n;
  }
  return !released_.load();
}

// Follows the clock and ignores the room in the ring, so a slow reader does not hold it back.
bool SimulatedCapture::feed_real_time(std::span<const float> samples, std::size_t block) {
  block = std::max<std::size_t>(block, 1);
  const auto period = std::chrono::duration<double>(static_cast<double>(block) / rate_);
  auto due = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at < samples.size(); at += block) {
    if (released_.load()) return false;
    push(samples.subspan(at, std::min(block, samples.size() - at)));
    // Each due time builds on the last one, not on the present, so late wake-ups don't add up. A
    // block of 480 at 48000 Hz moves it by 10 ms.
    due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    std::this_thread::sleep_until(due);
  }
  return !released_.load();
}

void SimulatedCapture::end(const char* reason) { channel_->finish(reason); }

// An empty ring means the reader has taken the samples, not that it has finished with them.
bool SimulatedCapture::wait_drained(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (channel_->buffered() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

SimulatedAudioHost::SimulatedAudioHost() {
  outputs_ = {{"sim_speakers", "Simulated Speakers", true}};
  inputs_ = {{"sim_mic", "Simulated Microphone", true}};
}

// Joining script threads with mu_ held cannot deadlock, because they use only their capture and
// never the host.
SimulatedAudioHost::~SimulatedAudioHost() {
  std::lock_guard lock(mu_);
  for (auto& [kind, list] : captures_)
    for (auto& c : list) c->release();
}

void SimulatedAudioHost::set_output_devices(std::vector<AudioDevice> devices) {
  std::lock_guard lock(mu_);
  outputs_ = std::move(devices);
}
void SimulatedAudioHost::set_input_devices(std::vector<AudioDevice> devices) {
  std::lock_guard lock(mu_);
  inputs_ = std::move(devices);
}
void SimulatedAudioHost::set_sample_rate(std::uint32_t hz) {
  std::lock_guard lock(mu_);
  rate_ = hz;
}
// A positive count fails that many calls, a negative one fails them until replaced, and 0 fails
// none. A new entry for the same step replaces the old one.
void SimulatedAudioHost::fail(Step step, std::string text, int count) {
  std::lock_guard lock(mu_);
  failures_[step] = Failure{std::move(text), count};
}
void SimulatedAudioHost::set_script(CaptureTarget::Kind kind, Script script) {
  std::lock_guard lock(mu_);
  scripts_[kind] = std::move(script);
}
void SimulatedAudioHost::clear_script(CaptureTarget::Kind kind) {
  std::lock_guard lock(mu_);
  scripts_.erase(kind);
}

std::vector<std::shared_ptr<SimulatedCapture>> SimulatedAudioHost::captures(CaptureTarget::Kind kind) const {
  std::lock_guard lock(mu_);
  auto it = captures_.find(kind);
  return it == captures_.end() ? std::vector<std::shared_ptr<SimulatedCapture>>{} : it->second;
}

std::shared_ptr<SimulatedCapture> SimulatedAudioHost::last_capture(CaptureTarget::Kind kind) const {
  auto list = captures(kind);
  return list.empty() ? nullptr : list.back();
}

// n counts from 1 and includes captures opened before this call, so the waiting need not start
// before the open.
std::shared_ptr<SimulatedCapture> SimulatedAudioHost::wait_for_capture(CaptureTarget::Kind kind, std::size_t n,
                                                                       std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  const bool ok = cv_.wait_for(lock, timeout, [&] {
    auto it = captures_.find(kind);
    return it != captures_.end() && it->second.size() >= n;
  });
  return ok ? captures_.at(kind)[n - 1] : nullptr;
}

int SimulatedAudioHost::calls(Step step) const {
  std::lock_guard lock(mu_);
  auto it = calls_.find(step);
  return it == calls_.end() ? 0 : it->second;
}

int SimulatedAudioHost::settings_opened() const {
  std::lock_guard lock(mu_);
  return settings_opened_;
}

void SimulatedAudioHost::set_server_reachable(bool reachable) {
  std::lock_guard lock(mu_);
  reachable_ = reachable;
}

// Call with mu_ held. The call is counted even when it fails, and an unreachable server is
// reported first, without using up a planned failure. With a count of 2, two calls fail and leave
// remaining at 0, so the third succeeds.
base::Result<void> SimulatedAudioHost::check(Step step) {
  ++calls_[step];
  if (!reachable_ && step != Step::settings) return base::err(kSoundServerUnreachable, ": Connection refused");
  auto it = failures_.find(step);
  if (it == failures_.end() || it->second.remaining == 0) return {};
  if (it->second.remaining > 0) --it->second.remaining;
  return base::Error{it->second.text};
}

base::Result<CaptureTarget> SimulatedAudioHost::resolve(CaptureTarget::Kind kind,
                                                        const std::optional<std::string>& id) {
  const bool output = kind == CaptureTarget::Kind::output;
  std::lock_guard lock(mu_);
  BASE_TRY_VOID(check(output ? Step::resolve_output : Step::resolve_input));
  const auto& list = output ? outputs_ : inputs_;
  const AudioDevice* chosen = nullptr;
  // No id, an empty id and "default" all mean the default device. An unknown id is logged and then
  // falls back to the default too.
  if (id && !id->empty() && *id != "default") {
    auto it = std::find_if(list.begin(), list.end(), [&](const AudioDevice& d) { return d.id == *id; });
    if (it != list.end()) chosen = &*it;
    else
      base::log::error(kModule, std::string(output ? "[find_output_device_by_uid]" : "[find_input_device_by_uid]") +
                                    " No matching device found for UID: " + *id);
  }
  if (!chosen) {
    auto it = std::find_if(list.begin(), list.end(), [](const AudioDevice& d) { return d.is_default; });
    if (it == list.end())
      return output ? base::err("No default output device found") : base::err("No default input device: none");
    chosen = &*it;
  }
  // An output is captured through its monitor: sim_speakers gives sim_speakers.monitor, while
  // sim_mic stays as it is.
  return CaptureTarget{kind, chosen->id, chosen->id + (output ? ".monitor" : ""), rate_};
}

base::Result<CaptureTarget> SimulatedAudioHost::resolve_output(const std::optional<std::string>& device_id) {
  return resolve(CaptureTarget::Kind::output, device_id);
}
base::Result<CaptureTarget> SimulatedAudioHost::resolve_input(const std::optional<std::string>& device_id) {
  return resolve(CaptureTarget::Kind::input, device_id);
}

base::Result<std::unique_ptr<SampleStream>> SimulatedAudioHost::open_capture(const CaptureTarget& target) {
  std::shared_ptr<SimulatedCapture> capture;
  std::optional<Script> script;
  {
    std::lock_guard lock(mu_);
    BASE_TRY_VOID(check(target.kind == CaptureTarget::Kind::output ? Step::open_output : Step::open_input));
    BASE_TRY(auto channel, CaptureChannel::create());
    // Like a sound server, it delivers a device that runs too fast at a rate the capture takes.
    capture = std::make_shared<SimulatedCapture>(std::move(channel), capture_rate_for(rate_), target);
    if (auto it = scripts_.find(target.kind); it != scripts_.end()) script = it->second;
    captures_[target.kind].push_back(capture);
  }
  cv_.notify_all();
  auto channel = capture->channel_;
  if (script) {
    // The script thread holds the capture only weakly through the raw pointer: release() joins it.
    SimulatedCapture* c = capture.get();
    capture->script_ = std::thread([c, s = std::move(*script)] {
      if (s.real_time) c->feed_real_time(s.samples, s.block);
      else c->feed(s.samples, s.block);
      if (s.then_silence) {
        // A hundredth of a second of silence, 480 samples at 48000 Hz, to match the 10 ms step
        // below.
        const std::vector<float> zeros(c->rate() / 100, 0.0f);
        auto due = std::chrono::steady_clock::now();
        while (!c->released()) {
          c->push(zeros);
          due += std::chrono::milliseconds(10);
          std::this_thread::sleep_until(due);
        }
      }
      // The silence loop ends only on release, so then_end takes effect only in a script without
      // then_silence.
      if (s.then_end && !c->released()) c->end("the simulated stream ended");
    });
  }
  return std::make_unique<SampleStream>(std::move(channel), std::make_unique<SimulatedDevice>(capture));
}

base::Result<std::vector<AudioDevice>> SimulatedAudioHost::list_output_devices() {
  std::lock_guard lock(mu_);
  BASE_TRY_VOID(check(Step::list_output));
  return outputs_;
}

base::Result<std::vector<AudioDevice>> SimulatedAudioHost::list_input_devices() {
  std::lock_guard lock(mu_);
  BASE_TRY_VOID(check(Step::list_input));
  return inputs_;
}

base::Result<void> SimulatedAudioHost::open_sound_settings() {
  std::lock_guard lock(mu_);
  BASE_TRY_VOID(check(Step::settings));
  // Counts only the requests that passed check(), while calls() also counts the failed ones.
  ++settings_opened_;
  return {};
}

base::Result<void> SimulatedAudioHost::open_access_settings() { return open_sound_settings(); }

}  // namespace tavelin::speaker
