#include <speaker/signal_processing.h>

#include <base/base64.h>
#include <base/log.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TAVELIN_SPEAKER_AVX2 1
#endif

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

// Samples as signed 16-bit little-endian: trunc(clamp(x, -1, 1) * 32767), NaN as 0.
typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef std::int16_t Short4 __attribute__((vector_size(8)));

void write_pcm16(std::span<const float> samples, std::uint8_t* d) {
  std::size_t i = 0;
  for (; i + 4 <= samples.size(); i += 4, d += 8) {
    Float4 x;
    std::memcpy(&x, samples.data() + i, sizeof x);
    // The same comparisons as one sample at a time: a NaN fails both and becomes 0 below.
    Float4 c = x > 1.0f ? Float4{} + 1.0f : x;
    c = c < -1.0f ? Float4{} - 1.0f : c;
    c = c == c ? c : Float4{};
    // |c × 32767| <= 32767: the conversion is defined and truncates toward zero.
    const Int4 v = __builtin_convertvector(c * 32767.0f, Int4);
    if constexpr (std::endian::native == std::endian::little) {
      const Short4 h = __builtin_convertvector(v, Short4);
      std::memcpy(d, &h, sizeof h);
    } else {
      for (int k = 0; k < 4; ++k) put_u16(d + 2 * k, static_cast<std::uint16_t>(static_cast<std::int16_t>(v[k])));
    }
  }
  for (; i < samples.size(); ++i, d += 2) {
    const float x = samples[i];
    float c = x > 1.0f ? 1.0f : x;
    c = c < -1.0f ? -1.0f : c;
    c = c == c ? c : 0.0f;
    put_u16(d, static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<int>(c * 32767.0f))));
  }
}

#ifdef TAVELIN_SPEAKER_AVX2
// The gate's power function, eight samples at a time. r^0.33333334 is computed to about 1e-11
// (an inverse cube root by Newton steps, times r^(0.33333334 - 1/3) = r^(2^-25 / 3) from a rough
// logarithm) and rounded to float. The single-precision power function is correctly rounded
// except within 0.0017 of a unit in the last place from a midpoint between two floats (measured
// over every input in [0, 1] for this exponent), so wherever our value lies farther than 2^-8
// of a unit from a midpoint both give the same float; the few lanes nearer to one call the power
// function itself. tests/speaker/gate_exhaustive_test.cpp checks every input.
#define TAVELIN_AVX2_FN __attribute__((target("avx2,fma"), always_inline)) inline

// r^(-1/3) to about 1e-5: the exponent trick, then two Newton steps w <- w (4 - r w^3) / 3.
TAVELIN_AVX2_FN __m256 inv_cbrt8(__m256 r) {
  const __m256 third = _mm256_set1_ps(1.0f / 3.0f), four = _mm256_set1_ps(4.0f);
  const __m256i bits = _mm256_castps_si256(r);
  __m256 w = _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_set1_epi32(0x54a2fa8c),
                                                  _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(bits), third))));
  for (int k = 0; k < 2; ++k) {
    const __m256 w3 = _mm256_mul_ps(_mm256_mul_ps(w, w), w);
    w = _mm256_mul_ps(_mm256_mul_ps(w, third), _mm256_fnmadd_ps(r, w3, four));
  }
  return w;
}

// ln(r) * 2^-25 / 3, the logarithm to about 1e-3 (enough: it is scaled by 1e-8): log2 r is the
// bit pattern * 2^-23 - 127 plus log2(1 + t) - t ~ t (1 - t)(0.42086454 - 0.15638611 t), t the
// mantissa fraction.
TAVELIN_AVX2_FN __m256 small_exponent_log8(__m256 r) {
  constexpr float kScale = static_cast<float>(0.6931471805599453 * 0x1p-25 / 3.0);
  const __m256i bits = _mm256_castps_si256(r);
  const __m256 t = _mm256_sub_ps(_mm256_castsi256_ps(
                                     _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)),
                                                     _mm256_set1_epi32(0x3f800000))),
                                 _mm256_set1_ps(1.0f));
  const __m256 p = _mm256_fmadd_ps(_mm256_set1_ps(-0.15638611f * kScale), t, _mm256_set1_ps(0.42086454f * kScale));
  const __m256 bend = _mm256_mul_ps(_mm256_fnmadd_ps(t, t, t), p);
  const __m256 line = _mm256_fmadd_ps(_mm256_cvtepi32_ps(bits), _mm256_set1_ps(0x1p-23f * kScale),
                                      _mm256_set1_ps(-127.0f * kScale));
  return _mm256_add_ps(line, bend);
}

// Four lanes in double: one third-order step w += w h (1/3 + 2h/9), h = 1 - r w^3, then
// r^e = r w^2 (1 + k).
TAVELIN_AVX2_FN __m256d power4(__m128 r, __m128 w, __m128 k) {
  const __m256d y = _mm256_cvtps_pd(r);
  __m256d wd = _mm256_cvtps_pd(w);
  const __m256d h = _mm256_fnmadd_pd(y, _mm256_mul_pd(_mm256_mul_pd(wd, wd), wd), _mm256_set1_pd(1.0));
  wd = _mm256_fmadd_pd(_mm256_mul_pd(wd, h), _mm256_fmadd_pd(h, _mm256_set1_pd(2.0 / 9.0), _mm256_set1_pd(1.0 / 3.0)),
                       wd);
  const __m256d c = _mm256_mul_pd(_mm256_mul_pd(y, wd), wd);
  return _mm256_fmadd_pd(c, _mm256_cvtps_pd(k), c);
}

// Lanes whose double value lies within 2^-8 of a float unit from a midpoint: the 29 mantissa
// bits that rounding drops are within 2^21 of half their range.
TAVELIN_AVX2_FN int near_midpoint_mask(__m256d t) {
  const __m256i v = _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(t),
                                                      _mm256_set1_epi64x(0x200000 - 0x10000000)),
                                     _mm256_set1_epi64x(0x1fffffff));
  return _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(0x400000), v)));
}

// r^0.33333334 for eight r in [2^-126, 1]; `unsure` gets the lanes the power function must redo
// (near a midpoint, or r outside that range).
TAVELIN_AVX2_FN __m256 cube_root_power8(__m256 r, __m256 w, __m256 k, int& unsure) {
  const __m256d t0 = power4(_mm256_castps256_ps128(r), _mm256_castps256_ps128(w), _mm256_castps256_ps128(k));
  const __m256d t1 = power4(_mm256_extractf128_ps(r, 1), _mm256_extractf128_ps(w, 1), _mm256_extractf128_ps(k, 1));
  const __m256i bits = _mm256_castps_si256(r);
  const __m256i out_of_range = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(0x00800000), bits),
                                               _mm256_cmpgt_epi32(bits, _mm256_set1_epi32(0x3f800000)));
  unsure = near_midpoint_mask(t0) | (near_midpoint_mask(t1) << 4) |
           _mm256_movemask_ps(_mm256_castsi256_ps(out_of_range));
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(t0)), _mm256_cvtpd_ps(t1), 1);
}

// Groups of 64 samples pass through three short loops (ratio, Newton steps, double step) whose
// iterations are independent, so the processor overlaps them.
constexpr std::size_t kGroup = 64;

__attribute__((target("avx2,fma"))) void gate_avx2(const float* in, float* out, std::size_t n, float threshold) {
  const __m256 limit = _mm256_set1_ps(threshold), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  alignas(32) float xs[kGroup], rs[kGroup], ws[kGroup], ks[kGroup];
  int need[kGroup / 8], redo[kGroup / 8];
  std::size_t i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    int any = 0;
    for (std::size_t b = 0; b < kGroup / 8; ++b) {
      const __m256 x = _mm256_loadu_ps(in + i + 8 * b);
      const __m256 a = _mm256_and_ps(x, magnitude);
      // Below the threshold and not zero (0 stays 0; NaN never compares below).
      const __m256 below = _mm256_and_ps(_mm256_cmp_ps(a, limit, _CMP_LT_OQ), _mm256_cmp_ps(a, zero, _CMP_GT_OQ));
      need[b] = _mm256_movemask_ps(below);
      any |= need[b];
      _mm256_store_ps(xs + 8 * b, x);
      _mm256_store_ps(rs + 8 * b, _mm256_blendv_ps(one, _mm256_div_ps(a, limit), below));
    }
    if (!any) {
      if (out != in) std::memcpy(out + i, xs, sizeof xs);
      continue;
    }
    for (std::size_t b = 0; b < kGroup / 8; ++b) {
      const __m256 r = _mm256_load_ps(rs + 8 * b);
      _mm256_store_ps(ws + 8 * b, inv_cbrt8(r));
      _mm256_store_ps(ks + 8 * b, small_exponent_log8(r));
    }
    int redo_any = 0;
    for (std::size_t b = 0; b < kGroup / 8; ++b) {
      int unsure = 0;
      const __m256 f = cube_root_power8(_mm256_load_ps(rs + 8 * b), _mm256_load_ps(ws + 8 * b),
                                        _mm256_load_ps(ks + 8 * b), unsure);
      const __m256 x = _mm256_load_ps(xs + 8 * b);
      const __m256 below = _mm256_castsi256_ps(
          _mm256_cmpgt_epi32(_mm256_set1_epi32(need[b]) & _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128),
                             _mm256_setzero_si256()));
      _mm256_storeu_ps(out + i + 8 * b, _mm256_blendv_ps(x, _mm256_mul_ps(x, f), below));
      redo[b] = unsure & need[b];
      redo_any |= redo[b];
    }
    if (redo_any) {
      for (std::size_t b = 0; b < kGroup / 8; ++b)
        for (int bits = redo[b]; bits != 0; bits &= bits - 1) {
          const std::size_t at = 8 * b + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
          out[i + at] = gate_one(xs[at], threshold);
        }
    }
  }
  for (; i < n; ++i) out[i] = gate_one(in[i], threshold);
}

__attribute__((target("avx2,fma"))) void cube_root_power_avx2(const float* in, float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 r = _mm256_loadu_ps(in + i);
    int unsure = 0;
    _mm256_storeu_ps(out + i, cube_root_power8(r, inv_cbrt8(r), small_exponent_log8(r), unsure));
    for (; unsure != 0; unsure &= unsure - 1) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(unsure)));
      out[at] = std::pow(in[at], kCubeRoot);
    }
  }
  for (; i < n; ++i) out[i] = std::pow(in[i], kCubeRoot);
}

// Goertzel recurrences of the 24 bands, eight at a time in the same operations and order as the
// portable loop (multiply, add, subtract; no fused operations).
__attribute__((target("avx2"))) void goertzel_avx2(std::span<const float> samples, const float* coeff, float* s1_out,
                                                   float* s2_out) {
  const __m256 c0 = _mm256_loadu_ps(coeff), c1 = _mm256_loadu_ps(coeff + 8), c2 = _mm256_loadu_ps(coeff + 16);
  __m256 a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), b1 = a1, b2 = a1, d1 = a1, d2 = a1;
  for (const float x : samples) {
    const __m256 xv = _mm256_set1_ps(x);
    const __m256 a = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(c0, a1), xv), a2);
    const __m256 b = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(c1, b1), xv), b2);
    const __m256 d = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(c2, d1), xv), d2);
    a2 = a1, a1 = a, b2 = b1, b1 = b, d2 = d1, d1 = d;
  }
  _mm256_storeu_ps(s1_out, a1), _mm256_storeu_ps(s1_out + 8, b1), _mm256_storeu_ps(s1_out + 16, d1);
  _mm256_storeu_ps(s2_out, a2), _mm256_storeu_ps(s2_out + 8, b2), _mm256_storeu_ps(s2_out + 16, d2);
}

bool have_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}
#else
bool have_avx2() { return false; }
#endif
}  // namespace

namespace detail {
bool fast_gate_available() { return have_avx2(); }

void cube_root_power(std::span<const float> r, std::span<float> out) {
  const std::size_t n = std::min(r.size(), out.size());
#ifdef TAVELIN_SPEAKER_AVX2
  if (have_avx2()) return cube_root_power_avx2(r.data(), out.data(), n);
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = std::pow(r[i], kCubeRoot);
}
}  // namespace detail

void apply_noise_gate_to(std::span<const float> in, std::span<float> out, float threshold) {
  const std::size_t n = std::min(in.size(), out.size());
#ifdef TAVELIN_SPEAKER_AVX2
  if (have_avx2()) return gate_avx2(in.data(), out.data(), n, threshold);
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = gate_one(in[i], threshold);
}

void apply_noise_gate_in_place(std::span<float> samples, float threshold) {
  apply_noise_gate_to(samples, samples, threshold);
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

bool rms_above(std::span<const float> samples, float limit) {
  const std::size_t n = samples.size();
  if (n == 0) return 0.0f > limit;
  // Eight running sums of the same squares: their total differs from the sample-order sum by less
  // than eps of it (2 (n + 8) units of rounding covers both sums' error). rms() is monotonic in
  // the sum, so unless the limit falls between the RMS of the two ends of that range, the answer
  // is that of either end.
  float lanes[8] = {};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (std::size_t l = 0; l < 8; ++l) lanes[l] += samples[i + l] * samples[i + l];
  for (std::size_t l = 0; i < n; ++i, ++l) lanes[l] += samples[i] * samples[i];
  double total = 0.0;
  for (const float lane : lanes) total += lane;
  const double eps = 2.0 * (static_cast<double>(n) + 8.0) * 0x1p-24 + 0x1p-40;
  if (std::isfinite(total) && total < 1e37 && eps < 0.25) {
    const float count = static_cast<float>(n);
    auto level = [count](float sum) { return std::sqrt(sum / count); };
    // The floats just outside [total (1 - eps), total (1 + eps)].
    const float lo = std::nextafter(static_cast<float>(total * (1.0 - eps)), 0.0f);
    const float hi = std::nextafter(static_cast<float>(total * (1.0 + eps)), std::numeric_limits<float>::infinity());
    if (level(lo) > limit) return true;
    if (!(level(hi) > limit)) return false;
  }
  return rms(samples) > limit;
}

float peak(std::span<const float> samples) {
  // Eight running maxima (a NaN never compares greater, so it is skipped as in one pass); the
  // largest of them is the largest magnitude whatever the grouping.
  float lanes[8] = {};
  std::size_t i = 0;
  for (; i + 8 <= samples.size(); i += 8)
    for (std::size_t l = 0; l < 8; ++l) {
      const float a = std::fabs(samples[i + l]);
      lanes[l] = a > lanes[l] ? a : lanes[l];
    }
  float p = 0.0f;
  for (; i < samples.size(); ++i) {
    const float a = std::fabs(samples[i]);
    if (a > p) p = a;
  }
  for (const float lane : lanes) p = lane > p ? lane : p;
  return p;
}

void normalize_audio_level_in_place(std::span<float> samples, float target) {
  if (samples.empty()) return;
  const float level = rms(samples);
  if (level < 0.001f) return;
  const float gain = std::min(target / level, 10.0f);
  // Scale four at a time, then soft-limit the few samples beyond full scale.
  auto limit = [](float& y) {
    const float a = std::fabs(y);
    if (a > 1.0f) y = std::copysign(1.0f - std::exp(-a), y);
  };
  std::size_t i = 0;
  for (; i + 4 <= samples.size(); i += 4) {
    Float4 y;
    std::memcpy(&y, samples.data() + i, sizeof y);
    y *= gain;
    std::memcpy(samples.data() + i, &y, sizeof y);
    const Int4 beyond = (y > 1.0f) | (y < -1.0f);
    if (beyond[0] | beyond[1] | beyond[2] | beyond[3])
      for (std::size_t k = 0; k < 4; ++k) limit(samples[i + k]);
  }
  for (; i < samples.size(); ++i) {
    samples[i] *= gain;
    limit(samples[i]);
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
  std::array<float, kBandCount> s1f{}, s2f{};
#ifdef TAVELIN_SPEAKER_AVX2
  if (have_avx2()) {
    goertzel_avx2(samples, coeff.data(), s1f.data(), s2f.data());
  } else
#endif
  {
    typedef float Vec4 __attribute__((vector_size(16)));
    constexpr std::size_t kVecs = kBandCount / 4;
    Vec4 c[kVecs], s1[kVecs] = {}, s2[kVecs] = {};
    for (std::size_t v = 0; v < kVecs; ++v)
      c[v] = Vec4{coeff[4 * v], coeff[4 * v + 1], coeff[4 * v + 2], coeff[4 * v + 3]};
    for (const float x : samples) {
      const Vec4 xv = {x, x, x, x};
#pragma GCC unroll 8
      for (std::size_t v = 0; v < kVecs; ++v) {
        const Vec4 s = c[v] * s1[v] + xv - s2[v];
        s2[v] = s1[v];
        s1[v] = s;
      }
    }
    for (std::size_t b = 0; b < kBandCount; ++b) {
      s1f[b] = s1[b / 4][b % 4];
      s2f[b] = s2[b / 4][b % 4];
    }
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
  write_pcm16(samples, p + 44);
  return out;
}

base::Result<std::string> samples_to_wav_b64(std::uint32_t sample_rate, std::span<const float> samples) {
  auto wav = samples_to_wav(sample_rate, samples);
  if (!wav) return wav.error();
  return base::base64_encode(*wav);
}

}  // namespace tavelin::speaker
