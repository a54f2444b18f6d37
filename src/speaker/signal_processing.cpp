#include <speaker/signal_processing.h>

#include <base/base64.h>
#include <base/log.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tavelin::speaker {
namespace {
constexpr std::string_view kModule = "tavelin::speaker";
constexpr float kCubeRoot = 0.33333334f;

inline float gate_one(float x, float threshold) {
  const float a = std::fabs(x);
  if (!(a < threshold)) return x;
  if (x == 0.0f) return x;  // 0 × 0^e is 0; skips the power function on digital silence
  return x * std::pow(a / threshold, kCubeRoot);
}

inline void put_u16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xff);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xff);
}
}  // namespace

void apply_noise_gate_to(std::span<const float> in, std::span<float> out, float threshold) {
  const std::size_t n = std::min(in.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) out[i] = gate_one(in[i], threshold);
}

void apply_noise_gate_in_place(std::span<float> samples, float threshold) {
  for (float& x : samples) x = gate_one(x, threshold);
}

std::vector<float> apply_noise_gate(std::span<const float> samples, float threshold) {
  std::vector<float> out(samples.size());
  apply_noise_gate_to(samples, out, threshold);
  return out;
}

float rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  float sum = 0.0f;
  for (float x : samples) sum += x * x;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

float peak(std::span<const float> samples) {
  float p = 0.0f;
  for (float x : samples) {
    const float a = std::fabs(x);
    if (a > p) p = a;
  }
  return p;
}

void normalize_audio_level_in_place(std::span<float> samples, float target) {
  if (samples.empty()) return;
  const float level = rms(samples);
  if (level < 0.001f) return;
  const float gain = std::min(target / level, 10.0f);
  // Scale everything first (vectorises), then soft-limit the few samples beyond full scale.
  for (float& x : samples) x *= gain;
  for (float& y : samples) {
    const float a = std::fabs(y);
    if (a > 1.0f) y = std::copysign(1.0f - std::exp(-a), y);
  }
}

std::vector<float> normalize_audio_level(std::span<const float> samples, float target) {
  std::vector<float> out(samples.begin(), samples.end());
  normalize_audio_level_in_place(out, target);
  return out;
}

Bands compute_visualizer_bands(std::span<const float> samples, std::uint32_t sample_rate) {
  Bands levels{};
  if (samples.empty() || sample_rate == 0) return levels;
  const float rate = static_cast<float>(sample_rate);
  const float top = std::min(0.5f * rate, 5000.0f);
  const float base = top / 85.0f;
  std::array<float, kBandCount> coeff{};
  for (std::size_t i = 0; i < kBandCount; ++i) {
    const float f = 85.0f * std::pow(base, static_cast<float>(i) / 23.0f);
    coeff[i] = 2.0f * std::cos(f * 6.2831855f / rate);
  }
  // All bands advance together: 24 independent recurrences per sample (six 4-wide vectors kept
  // in registers) instead of 24 passes. Each band sees the same operations in the same order.
  typedef float Vec4 __attribute__((vector_size(16)));
  constexpr std::size_t kVecs = kBandCount / 4;
  Vec4 c[kVecs], s1[kVecs] = {}, s2[kVecs] = {};
  for (std::size_t v = 0; v < kVecs; ++v) c[v] = Vec4{coeff[4 * v], coeff[4 * v + 1], coeff[4 * v + 2], coeff[4 * v + 3]};
  for (const float x : samples) {
    const Vec4 xv = {x, x, x, x};
#pragma GCC unroll 8
    for (std::size_t v = 0; v < kVecs; ++v) {
      const Vec4 s = c[v] * s1[v] + xv - s2[v];
      s2[v] = s1[v];
      s1[v] = s;
    }
  }
  std::array<float, kBandCount> s1f{}, s2f{};
  for (std::size_t b = 0; b < kBandCount; ++b) {
    s1f[b] = s1[b / 4][b % 4];
    s2f[b] = s2[b / 4][b % 4];
  }
  const float half_n = static_cast<float>(samples.size()) * 0.5f;
  for (std::size_t b = 0; b < kBandCount; ++b) {
    float power = s1f[b] * s1f[b] + s2f[b] * s2f[b] - coeff[b] * s1f[b] * s2f[b];
    if (!(power >= 0.0f)) power = 0.0f;
    const float level = std::sqrt(std::sqrt(power) / half_n * 20.0f);
    levels[b] = std::min(level, 1.0f);
  }
  return levels;
}

base::Result<std::vector<std::uint8_t>> samples_to_wav(std::uint32_t sample_rate, std::span<const float> samples) {
  if (sample_rate < 8000 || sample_rate > 96000) {
    base::log::error(kModule, "Invalid sample rate: " + std::to_string(sample_rate));
    return base::err("Invalid sample rate: ", std::to_string(sample_rate), ". Expected 8000-96000 Hz");
  }
  if (samples.empty()) return base::err("Empty audio buffer");
  // The size fields are 32-bit: the RIFF size 36 + 2n must fit.
  if (samples.size() > (std::size_t{0xffffffffu} - 36) / 2) return base::err("Audio buffer too long for a WAV file");
  const auto n = static_cast<std::uint32_t>(samples.size());
  std::vector<std::uint8_t> out(44 + std::size_t{2} * n);
  std::uint8_t* p = out.data();
  std::memcpy(p, "RIFF", 4);
  put_u32(p + 4, 36 + 2 * n);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  put_u32(p + 16, 16);
  put_u16(p + 20, 1);
  put_u16(p + 22, 1);
  put_u32(p + 24, sample_rate);
  put_u32(p + 28, sample_rate * 2);
  put_u16(p + 32, 2);
  put_u16(p + 34, 16);
  std::memcpy(p + 36, "data", 4);
  put_u32(p + 40, 2 * n);
  std::uint8_t* d = p + 44;
  for (const float x : samples) {
    float c = x > 1.0f ? 1.0f : x;
    c = c < -1.0f ? -1.0f : c;
    c = c == c ? c : 0.0f;  // NaN
    // |c × 32767| <= 32767: the conversion is defined and truncates toward zero.
    const auto v = static_cast<std::int16_t>(static_cast<int>(c * 32767.0f));
    put_u16(d, static_cast<std::uint16_t>(v));
    d += 2;
  }
  return out;
}

base::Result<std::string> samples_to_wav_b64(std::uint32_t sample_rate, std::span<const float> samples) {
  auto wav = samples_to_wav(sample_rate, samples);
  if (!wav) return wav.error();
  return base::base64_encode(*wav);
}

}  // namespace tavelin::speaker
