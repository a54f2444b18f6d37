#pragma once
// Stateless operations on mono 32-bit float samples (full scale ±1.0), all in single precision.
#include <base/result.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace tavelin::speaker {

constexpr std::size_t kBandCount = 24;
using Bands = std::array<float, kBandCount>;

// Float to integer with saturation: NaN gives 0, values beyond the range give its ends, fractions
// are dropped (toward zero). Never undefined.
template <class I, class F>
requires std::is_integral_v<I> && std::is_floating_point_v<F>
constexpr I saturating_cast(F value) {
  if (value != value) return 0;
  // The ends as F: the minimum (0 or -2^k) is exact; the maximum (2^k - 1) may round up to 2^k,
  // and every F below that bound truncates to at most the maximum.
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  constexpr F hi = static_cast<F>(std::numeric_limits<I>::max());
  if (value <= lo) return std::numeric_limits<I>::min();
  if (value >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(value);
}

// Downward expander: below the threshold a sample is scaled by (|x| / T)^(1/3).
std::vector<float> apply_noise_gate(std::span<const float> samples, float threshold);
void apply_noise_gate_in_place(std::span<float> samples, float threshold);
// Gates `in` into `out` (same length).
void apply_noise_gate_to(std::span<const float> in, std::span<float> out, float threshold);

// Root mean square (0 for no samples) and largest magnitude (NaN samples are skipped).
float rms(std::span<const float> samples);
float peak(std::span<const float> samples);
// rms(samples) > limit, without the sample-order sum unless the RMS lies within rounding of the limit.
bool rms_above(std::span<const float> samples, float limit);

// Raises the RMS towards `target` (gain at most 10) with a soft limit above full scale.
std::vector<float> normalize_audio_level(std::span<const float> samples, float target);
void normalize_audio_level_in_place(std::span<float> samples, float target);

// 24 Goertzel band levels in [0, 1], logarithmic from 85 Hz to min(rate / 2, 5000) Hz.
Bands compute_visualizer_bands(std::span<const float> samples, std::uint32_t sample_rate);

// The whole file: 44-byte header, mono 16-bit little-endian PCM.
base::Result<std::vector<std::uint8_t>> samples_to_wav(std::uint32_t sample_rate, std::span<const float> samples);
// The base64 text of that file (standard alphabet, padded).
base::Result<std::string> samples_to_wav_b64(std::uint32_t sample_rate, std::span<const float> samples);

namespace detail {
// Whether the gate runs its eight-lane kernel on this processor (otherwise one sample at a time).
bool fast_gate_available();
// r^0.33333334 by the gate's kernel, bit for bit what the single-precision power function gives.
void cube_root_power(std::span<const float> r, std::span<float> out);
}  // namespace detail

}  // namespace tavelin::speaker
