// Speech detection figures:
//   BM_DetectionThroughput  seconds of 48 kHz audio analysed per CPU second (counter `x_realtime`)
//   BM_SpeechEndLatency     last speech sample to "speech-detected", beyond the configured silence
//   BM_IdleCpu*             CPU of the whole process while a capture listens to silence
// The PulseAudio variant needs a sound server (e.g. run under tests/e2e/run.sh BUILD --exec);
// without one it reports an error and the simulated variant still runs.
#include <speaker/audio_commands.h>
#include <speaker/audio_state.h>
#include <speaker/simulated_audio_host.h>
#include <speaker/speech_segmenter.h>

#include <shell/app.h>
#include <shell/fake_backend.h>
#include <tavelin/commands.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include <sys/resource.h>

namespace {

using namespace tavelin::speaker;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kRate = 48000;

std::vector<float> tone(std::size_t n, float amp, float hz) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = amp * std::sin(6.2831853f * hz * static_cast<float>(i) / static_cast<float>(kRate));
  return out;
}

// Twelve seconds: five speech-like bursts (two tones with a syllable envelope), pauses and room noise.
std::vector<float> conversation() {
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 0.002f);
  std::vector<float> out;
  for (int burst = 0; burst < 5; ++burst) {
    const auto a = tone(kRate * 12 / 10, 0.15f, 180.0f + 40.0f * burst), b = tone(kRate * 12 / 10, 0.05f, 900.0f);
    for (std::size_t i = 0; i < a.size(); ++i) {
      const float env = 0.5f + 0.5f * std::sin(6.2831853f * 4.0f * static_cast<float>(i) / kRate);
      out.push_back(env * (a[i] + b[i]) + noise(rng));
    }
    for (std::size_t i = 0; i < kRate * 12 / 10; ++i) out.push_back(noise(rng));  // ends the utterance
  }
  return out;
}

// Quiet room noise under the gate threshold: the gate's power function runs on every sample.
std::vector<float> room_noise() {
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 0.001f);
  std::vector<float> out(kRate * 10);
  for (auto& x : out) x = noise(rng);
  return out;
}

void run_throughput(benchmark::State& state, const std::vector<float>& audio) {
  std::size_t events = 0;
  // One segmenter for the whole run, as one capture keeps its own for hours.
  SpeechSegmenter seg(VadConfig{}, kRate, CaptureEventNames::system(),
                      [&](const std::string&, const base::Json& p) { benchmark::DoNotOptimize(p), ++events; });
  for (auto _ : state) {
    for (float x : audio) seg.push(x);
    benchmark::ClobberMemory();
  }
  const double secs = static_cast<double>(audio.size()) / kRate;
  state.counters["x_realtime"] = benchmark::Counter(secs, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

void BM_DetectionThroughput(benchmark::State& state) {
  static const auto audio = conversation();
  run_throughput(state, audio);
}
BENCHMARK(BM_DetectionThroughput)->Unit(benchmark::kMillisecond);

void BM_DetectionThroughputRoomNoise(benchmark::State& state) {
  static const auto audio = room_noise();
  run_throughput(state, audio);
}
BENCHMARK(BM_DetectionThroughputRoomNoise)->Unit(benchmark::kMillisecond);

// An App on the fake backend with the audio commands over `host`.
struct BenchApp {
  explicit BenchApp(std::shared_ptr<AudioHost> host) : state(std::make_shared<AudioState>()) {
    register_audio_commands(table, std::move(host));
    auto backend = std::make_unique<shell::FakeBackend>();
    fake = backend.get();
    shell::AppBuilder b;
    b.manage(state);
    b.invoke_handler([this](shell::App& a, shell::Invocation& inv) { return table.dispatch(a, inv); });
    shell::Context ctx;
    ctx.package = {"Tavelin", "bench", "com.tavelin.bench", "", "tavelin"};
    app = std::move(b.build(std::move(ctx), std::move(backend))).value();
  }
  std::string call(const std::string& cmd, base::Json args = base::Json::object()) {
    auto r = fake->invoke(*app, "", cmd, std::move(args));
    fake->run_until([&] { return r.done(); }, 15s);
    return r.done() ? r.error() : "no reply";
  }
  tavelin::CommandTable table;
  std::shared_ptr<AudioState> state;
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
};

void BM_SpeechEndLatency(benchmark::State& state) {
  auto host = std::make_shared<SimulatedAudioHost>();
  BenchApp a(host);
  const VadConfig cfg;
  const double silence_secs = static_cast<double>(cfg.silence_chunks * cfg.hop_size) / kRate;
  std::vector<double> overheads;
  for (auto _ : state) {
    std::atomic<std::int64_t> detected_at{0};
    const auto id = a.app->listen("speech-detected", [&](const base::Json&) {
      detected_at.store(Clock::now().time_since_epoch().count());
    });
    if (auto e = a.call("start_system_audio_capture"); !e.empty()) {
      state.SkipWithError(e.c_str());
      break;
    }
    auto capture = host->last_capture(CaptureTarget::Kind::output);
    // Speech ends on a chunk boundary; blocks of 10 ms are handed over once "recorded".
    std::vector<float> audio(24 * 1024, 0.0f);
    const auto speech = tone(47 * 1024, 0.1f, 300.0f);
    audio.insert(audio.end(), speech.begin(), speech.end());
    const std::size_t last_speech = audio.size() - 1;
    audio.resize(audio.size() + kRate * 3, 0.0f);
    constexpr std::size_t kBlock = kRate / 100;
    const auto t0 = Clock::now();
    Clock::time_point speech_pushed{};
    for (std::size_t at = 0; at < audio.size() && detected_at.load() == 0; at += kBlock) {
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10 * (at / kBlock + 1)));
      capture->push(std::span<const float>(audio).subspan(at, std::min(kBlock, audio.size() - at)));
      if (at <= last_speech && last_speech < at + kBlock) speech_pushed = Clock::now();
    }
    a.fake->run_until([&] { return detected_at.load() != 0; }, 2s);
    const auto got = Clock::time_point(Clock::duration(detected_at.load()));
    const double latency = std::chrono::duration<double>(got - speech_pushed).count();
    overheads.push_back(latency - silence_secs);
    state.SetIterationTime(latency);
    a.app->unlisten(id);
    a.call("stop_system_audio_capture");
  }
  if (!overheads.empty()) {
    std::sort(overheads.begin(), overheads.end());
    state.counters["beyond_silence_ms_median"] = overheads[overheads.size() / 2] * 1e3;
    state.counters["beyond_silence_ms_max"] = overheads.back() * 1e3;
    state.counters["configured_silence_ms"] = silence_secs * 1e3;
  }
}
BENCHMARK(BM_SpeechEndLatency)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Listens for a few seconds after the first chunk arrived; reports the process's CPU share.
void measure_idle(benchmark::State& state, std::shared_ptr<AudioHost> host) {
  BenchApp a(std::move(host));
  std::atomic<int> levels{0};
  a.app->listen("audio-level", [&](const base::Json&) { ++levels; });
  if (auto e = a.call("start_system_audio_capture"); !e.empty()) {
    state.SkipWithError(e.c_str());
    for (auto _ : state) {
    }
    return;
  }
  a.fake->run_until([&] { return levels.load() > 0; }, 8s);
  double share = 0;
  for (auto _ : state) {
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(3s);  // the main thread has nothing to do meanwhile
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    share = (cpu_seconds() - cpu0) / wall;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_percent_of_core"] = share * 100;
  state.counters["level_events"] = levels.load();
  a.call("stop_system_audio_capture");
}

void BM_IdleCpuSimulated(benchmark::State& state) {
  auto host = std::make_shared<SimulatedAudioHost>();
  host->set_script(CaptureTarget::Kind::output, {{}, true, true, false});
  measure_idle(state, host);
}
BENCHMARK(BM_IdleCpuSimulated)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleCpuPulse(benchmark::State& state) { measure_idle(state, make_pulse_audio_host()); }
BENCHMARK(BM_IdleCpuPulse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
