// Speech detection figures:
//   BM_DetectionThroughput  seconds of 48 kHz audio analysed per CPU second (counter `x_realtime`)
//   BM_SpeechEndLatency     last speech sample to "speech-detected", beyond the configured silence
//   BM_SpeechEndLatencyPulse  the same through a sound server: a tone played into the default
//                           output device, captured from its monitor
//   BM_IdleCpu*             CPU of the whole process while a capture listens to silence
// The PulseAudio variant needs a sound server (e.g. run under tests/e2e/run.sh BUILD --exec);
// without one it reports an error and the simulated variant still runs.
#include <speaker/audio_commands.h>
#include <speaker/audio_state.h>
#include <speaker/simulated_audio_host.h>
#include <speaker/speech_segmenter.h>

#include <shell/app.h>
#include <shell/fake_backend.h>
#include <tavelin/command/table.h>

#include <base/base64.h>

#include <benchmark/benchmark.h>

#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <mutex>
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

// How the capture task hands samples over: what one wake-up reads (up to 1024), a chunk at a time.
constexpr std::size_t kTaskBatch = 1024;

void run_throughput(benchmark::State& state, const std::vector<float>& audio, bool per_sample = false) {
  std::size_t events = 0;
  // One segmenter for the whole run, as one capture keeps its own for hours.
  SpeechSegmenter seg(VadConfig{}, kRate, CaptureEventNames::system(),
                      [&](const std::string&, const base::Json& p) { benchmark::DoNotOptimize(p), ++events; });
  for (auto _ : state) {
    if (per_sample) {
      for (float x : audio) seg.push(x);
    } else {
      for (std::size_t at = 0; at < audio.size(); at += kTaskBatch) {
        std::span<const float> got(audio.data() + at, std::min(kTaskBatch, audio.size() - at));
        while (!got.empty()) got = got.subspan(seg.feed(got));
      }
    }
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

// The same audio pushed one sample at a time (the segmenter's other entry point).
void BM_DetectionThroughputPerSample(benchmark::State& state) {
  static const auto audio = conversation();
  run_throughput(state, audio, true);
}
BENCHMARK(BM_DetectionThroughputPerSample)->Unit(benchmark::kMillisecond);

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

// Plays 0.5 s of silence, 1 s of a tone and then silence into the default output device, and
// measures from the moment the tone's last sample is played (the write time plus the playback
// latency the server reports) to "speech-detected". The tone ends anywhere inside a chunk; the
// part of that chunk after it (found in the segment: it ends 150 ms after its last speech chunk)
// is part of the wait by design and is taken off, like the configured silence.
void BM_SpeechEndLatencyPulse(benchmark::State& state) {
  BenchApp a(make_pulse_audio_host());
  const VadConfig cfg;
  std::vector<double> overheads;
  for (auto _ : state) {
    std::atomic<std::int64_t> detected_at{0};
    std::mutex mu;
    std::string segment;
    const auto id = a.app->listen("speech-detected", [&](const base::Json& p) {
      detected_at.store(Clock::now().time_since_epoch().count());
      std::lock_guard lock(mu);
      segment = p.get<std::string>();
    });
    if (auto e = a.call("start_system_audio_capture"); !e.empty()) {
      state.SkipWithError(e.c_str());
      break;
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    // Playback buffer from the argument (ms): a small one sets the output device's latency, a
    // large one (as media players use) leaves that to the capture's own request.
    const auto buffer_bytes = static_cast<std::uint32_t>(kRate / 1000 * state.range(0) * 4);
    pa_buffer_attr attr{static_cast<std::uint32_t>(-1), buffer_bytes, static_cast<std::uint32_t>(-1),
                        static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1)};
    int err = 0;
    pa_simple* play = pa_simple_new(nullptr, "speaker_bench", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr,
                                    &attr, &err);
    if (!play) {
      state.SkipWithError("cannot open a playback stream");
      break;
    }
    constexpr std::size_t kBlock = kRate / 200;  // 5 ms
    std::vector<float> audio(kRate / 2, 0.0f);
    const auto t = tone(kRate, 0.1f, 300.0f);
    audio.insert(audio.end(), t.begin(), t.end());
    const std::size_t tone_end = audio.size();
    audio.resize(audio.size() + 3 * kRate, 0.0f);
    Clock::time_point played_end{};
    for (std::size_t at = 0; at < audio.size() && detected_at.load() == 0; at += kBlock) {
      pa_simple_write(play, audio.data() + at, kBlock * sizeof(float), &err);
      if (at + kBlock == tone_end) {
        const auto latency = pa_simple_get_latency(play, &err);
        played_end = Clock::now() + std::chrono::microseconds(latency);
      }
    }
    pa_simple_free(play);
    a.fake->run_until([&] { return detected_at.load() != 0; }, 2s);
    a.app->unlisten(id);
    a.call("stop_system_audio_capture");
    std::lock_guard lock(mu);
    const auto bytes = base::base64_decode(segment);
    if (detected_at.load() == 0 || !bytes || bytes->size() < 46) {
      state.SkipWithError("no segment");
      break;
    }
    const auto& b = *bytes;
    const std::uint32_t rate = b[24] | b[25] << 8 | b[26] << 16 | static_cast<std::uint32_t>(b[27]) << 24;
    const std::size_t n = (b.size() - 44) / 2;
    std::size_t last = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::int16_t>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
      if (std::abs(v) > 30) last = i;
    }
    const double keep = static_cast<double>(std::uint64_t{rate} * 15 / 100);
    const double in_chunk_after_tone = (static_cast<double>(n) - keep - static_cast<double>(last + 1)) / rate;
    const double silence = static_cast<double>(cfg.silence_chunks * cfg.hop_size) / rate;
    const auto got = Clock::time_point(Clock::duration(detected_at.load()));
    const double latency = std::chrono::duration<double>(got - played_end).count();
    overheads.push_back(latency - silence - in_chunk_after_tone);
    state.SetIterationTime(latency);
  }
  if (!overheads.empty()) {
    std::sort(overheads.begin(), overheads.end());
    state.counters["beyond_silence_ms_median"] = overheads[overheads.size() / 2] * 1e3;
    state.counters["beyond_silence_ms_max"] = overheads.back() * 1e3;
    state.counters["beyond_silence_ms_min"] = overheads.front() * 1e3;
  }
}
BENCHMARK(BM_SpeechEndLatencyPulse)->Arg(20)->Arg(200)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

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
