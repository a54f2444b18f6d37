/*
 * Holds the sample arithmetic to known results, often to the last bit, so a rewritten routine
 * cannot change its output unnoticed. The gate tests build inputs from bit patterns and random
 * octaves, then compare the kernel with the standard power function or a one-sample reference. The
 * level tests tie rms_above to rms, and the normaliser's expected values are rebuilt from rms and
 * a gain cap. The WAV tests check literal bytes first and then tie the base64 form to the byte
 * form. No state is shared between tests and the random generators have fixed seeds, so the order
 * of running does not matter.
 */
#include <speaker/signal_processing.h>

#include "speaker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using namespace tavelin::speaker;
using namespace speaker_test;

// Inputs (bit patterns) on which the single-precision power function, for the gate's exponent,
// lands on the float farthest from correct rounding (its largest misses, up to 0.0017 of a unit).
constexpr std::uint32_t kPowerFunctionMisrounds[] = {
    0x10fab3e4u, 0x37fa99c1u, 0x2d7aaa04u, 0x01fa8871u, 0x097ad655u, 0x3f7a8c67u,
    0x0af4dfc8u, 0x067a8ee6u, 0x3dfa766du, 0x337abb7fu, 0x16fae60eu, 0x0afa8c70u,
};

TEST(NoiseGate, ExpandsBelowTheThresholdOnly) {
  struct Case {
    float in, threshold, out;
  };
  // The first row by hand: 0.0015 / 0.003 = 0.5, whose cube root is about 0.7937, and 0.0015 ×
  // 0.7937 ≈ 0.00119. A sample equal to the threshold passes unchanged because the comparison is
  // strict, and no magnitude is below a zero or negative threshold.
  const Case cases[] = {
      {0.0015f, 0.003f, 0.0011905507f},
      {-0.0015f, 0.003f, -0.0011905507f},
      {0.003f, 0.003f, 0.003f},
      {0.5f, 0.003f, 0.5f},
      {0.0f, 0.003f, 0.0f},
      {0.001f, 0.0f, 0.001f},
      {-0.2f, -1.0f, -0.2f},
      {2.5f, 0.003f, 2.5f},
  };
  for (const auto& c : cases) {
    auto out = apply_noise_gate(std::vector<float>{c.in}, c.threshold);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0], c.out) << c.in << " at " << c.threshold;
  }
  // EXPECT_FLOAT_EQ above accepts a few units in the last place; this plain comparison accepts
  // none.
  EXPECT_EQ(apply_noise_gate(std::vector<float>{0.0015f}, 0.003f)[0], 0.0011905507f);  // bit-exact
  EXPECT_TRUE(std::isnan(apply_noise_gate(std::vector<float>{std::nanf("")}, 0.003f)[0]));
  EXPECT_TRUE(apply_noise_gate({}, 0.003f).empty());
}

// The gate one sample at a time, as written down: the reference for the eight-lane kernel.
float gate_reference(float x, float threshold) {
  const float a = std::fabs(x);
  // Written as a negated less-than so that a NaN sample or a NaN threshold also returns x
  // untouched. Past this line the threshold is above zero, so the division is defined; an infinite
  // threshold gives a ratio of 0 and hence a zero with the sign of x.
  if (!(a < threshold) || x == 0.0f) return x;
  return x * std::pow(a / threshold, 0.33333334f);
}

// Stricter than == for zeros, since 0.0 and -0.0 differ in their sign bit, and looser for NaN,
// since two NaNs with the same bits count as equal.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Copying the bytes is the defined way to reinterpret the bits; reading the integer through a
// float pointer would break the aliasing rules.
float from_bits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

TEST(NoiseGate, KernelPowerIsThePowerFunctionBitForBit) {
  // Every 251st float in [0, 1] (the whole range is checked by speaker_gate_exhaustive), plus
  // inputs on which the power function itself is not correctly rounded (its result then
  // depends on its own rounding, which the kernel must leave to it).
  std::vector<float> r;
  // The patterns of non-negative floats rise with their values and 0x3f800000 is 1.0, so this walk
  // goes from zero through the subnormals towards one, about 4.2 million inputs.
  for (std::uint32_t b = 0; b <= 0x3f800000u; b += 251) r.push_back(from_bits(b));
  for (std::uint32_t b : kPowerFunctionMisrounds) r.push_back(from_bits(b));
  // The walk steps over these edges, apart from zero: its last pattern is 31 short of that of 1.0,
  // so one and its lower neighbour have to be added by hand.
  for (float v : {0.0f, 1.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                  std::nextafter(1.0f, 0.0f)})
    r.push_back(v);
  std::vector<float> out(r.size());
  detail::cube_root_power(r, out);
  std::size_t wrong = 0;
  // The counter moves only on a mismatch, because the && stops first on a match. Five inputs at
  // most are printed, while the total still counts the rest.
  for (std::size_t i = 0; i < r.size(); ++i)
    if (!same_bits(out[i], std::pow(r[i], 0.33333334f)) && wrong++ < 5) ADD_FAILURE() << "r = " << r[i];
  EXPECT_EQ(wrong, 0u);
}

TEST(NoiseGate, MatchesTheOneSampleFormulaEverywhere) {
  // Random magnitudes over many octaves, signs, zeros, NaN, infinities and subnormals, at several
  // thresholds, in and out of place and at lengths that leave partial groups.
  std::mt19937 rng(11);
  // Drawing the exponent instead of the value gives small magnitudes as much weight as large ones:
  // 2^-40 is about 9e-13 and 2^1 is 2.
  std::uniform_real_distribution<float> octave(-40.0f, 1.0f);
  // 4099 is 512 groups of eight plus 3, so the full length ends in a partial group, as the length
  // 5 below does.
  std::vector<float> in(4099);
  for (std::size_t i = 0; i < in.size(); ++i) {
    in[i] = std::exp2(octave(rng)) * (i % 2 ? -1.0f : 1.0f);
    // The strides are odd, so each special value visits every position in a group of eight. Later
    // lines win where strides meet: index 0 is divisible by all five and ends up as the subnormal
    // 1e-42.
    if (i % 97 == 0) in[i] = 0.0f;
    if (i % 101 == 0) in[i] = -0.0f;
    if (i % 103 == 0) in[i] = std::nanf("");
    if (i % 107 == 0) in[i] = std::numeric_limits<float>::infinity();
    if (i % 109 == 0) in[i] = 1e-42f;
  }
  // The extremes stress the division: 1e-38 is itself subnormal, and a sample near 1e-12 over 1e30
  // gives a subnormal ratio near 1e-42.
  const float thresholds[] = {0.003f,       0.02f,  1.0f,  0.0f,
                              -1.0f,        1e-38f, 1e30f, std::numeric_limits<float>::infinity(),
                              std::nanf("")};
  for (float t : thresholds) {
    for (std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{64}, std::size_t{200}, in.size()}) {
      const std::span<const float> part(in.data(), n);
      const auto out = apply_noise_gate(part, t);
      std::vector<float> in_place(part.begin(), part.end());
      apply_noise_gate_in_place(in_place, t);
      for (std::size_t i = 0; i < n; ++i) {
        const float want = gate_reference(in[i], t);
        // NaN results are matched as NaN only, because their payload bits may differ between the
        // two ways of computing.
        ASSERT_TRUE(same_bits(out[i], want) || (std::isnan(out[i]) && std::isnan(want))) << in[i] << " at " << t;
        ASSERT_TRUE(same_bits(in_place[i], out[i]) || std::isnan(out[i])) << in[i] << " at " << t;
      }
    }
  }
}

TEST(RmsAndPeak, RmsAboveAgreesWithTheRmsNearTheLimit) {
  std::mt19937 rng(4);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  for (std::size_t n : {1u, 7u, 8u, 1024u, 4096u}) {
    std::vector<float> x(n);
    for (auto& v : x) v = noise(rng);
    // With the limit equal to this level the answer must be false, and one float lower it must be
    // true, so an estimate that is off by a single unit shows up here.
    const float level = rms(x);
    // The limits right around the RMS are decided by the exact sum; farther ones by the bound.
    for (float limit : {level, std::nextafter(level, 0.0f), std::nextafter(level, 1.0f), level * 0.9999f,
                        level * 1.0001f, level * 0.5f, level * 2.0f, 0.0f, -1.0f, std::nanf("")})
      EXPECT_EQ(rms_above(x, limit), level > limit) << n << " samples, limit " << limit;
  }
  // The RMS of no samples is 0, which is not above 0 but is above -1.
  EXPECT_FALSE(rms_above({}, 0.0f));
  EXPECT_TRUE(rms_above({}, -1.0f));
  // A NaN makes the RMS NaN (never above); an infinity makes it infinite; squares beyond the
  // float range overflow as in the one-pass sum.
  std::vector<float> odd(64, 0.5f);
  odd[13] = std::nanf("");
  EXPECT_FALSE(rms_above(odd, 0.1f));
  odd[13] = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(rms_above(odd, 1e30f));
  // 3e19 squared is 9e38, past the float maximum of about 3.4e38. The expectation is taken from
  // rms itself, so the two must agree on the overflow.
  std::vector<float> huge(16, 3e19f);
  EXPECT_EQ(rms_above(huge, 1e30f), rms(huge) > 1e30f);
}

TEST(RmsAndPeak, PeakSkipsNanWhereverItFalls) {
  // The lengths fall below, on and just past multiples of eight, so the NaN and the loud sample
  // reach both whole groups and leftovers.
  for (std::size_t n : {3u, 8u, 9u, 17u, 64u}) {
    for (std::size_t at = 0; at < n; ++at) {
      std::vector<float> x(n, 0.25f);
      x[at] = std::nanf("");
      // The loudest sample sits right after the NaN, wrapping to index 0 at the end, so a NaN that
      // wiped out a running maximum or its neighbour would be noticed. It is negative because the
      // peak is a magnitude.
      x[(at + 1) % n] = -0.75f;
      EXPECT_EQ(peak(x), n == 1 ? 0.0f : 0.75f) << n << " " << at;
    }
  }
  EXPECT_EQ(peak(std::vector<float>(20, std::nanf(""))), 0.0f);
  std::vector<float> with_inf(12, 0.1f);
  with_inf[10] = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(peak(with_inf), std::numeric_limits<float>::infinity());
}

TEST(RmsAndPeak, Measures) {
  EXPECT_FLOAT_EQ(rms(std::vector<float>{0.5f, -0.5f, 0.5f, -0.5f}), 0.5f);
  // (9 + 16) / 2 = 12.5, the mean of the squares before the root.
  EXPECT_FLOAT_EQ(rms(std::vector<float>{3.0f, 4.0f}), std::sqrt(12.5f));
  EXPECT_EQ(rms({}), 0.0f);
  EXPECT_FLOAT_EQ(peak(std::vector<float>{0.1f, -0.7f, 0.3f}), 0.7f);
  EXPECT_FLOAT_EQ(peak(std::vector<float>{std::nanf(""), 0.2f, std::nanf("")}), 0.2f);
  EXPECT_EQ(peak(std::vector<float>{std::nanf("")}), 0.0f);
}

TEST(Normalize, GainCapSoftLimitAndQuietInput) {
  struct Case {
    const char* what;
    std::vector<float> in;
    std::vector<float> out;
  };
  // One sample of 0.2 in a segment whose RMS is 0.01.
  std::vector<float> with_loud(1000, std::sqrt(0.06f / 999.0f));
  // The mean square is (0.04 + 999 × 0.06 / 999) / 1000 = 0.0001, hence the RMS of 0.01. Reaching
  // 0.1 takes a gain of 10, right at the cap.
  with_loud[0] = 0.2f;
  // The gain is the target over the RMS: 0.1 / 0.01 = 10 for the first row. The third would need
  // 0.1 / 0.002 = 50 but gets 10, giving 0.02.
  const Case cases[] = {
      {"raised to the target", std::vector<float>(8, 0.01f), std::vector<float>(8, 0.1f)},
      {"too quiet: unchanged", std::vector<float>(8, 0.0005f), std::vector<float>(8, 0.0005f)},
      {"gain capped at 10", std::vector<float>(8, 0.002f), std::vector<float>(8, 0.02f)},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    auto out = normalize_audio_level(c.in, 0.1f);
    ASSERT_EQ(out.size(), c.out.size()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6f) << c.what;
  }
  const float level = rms(with_loud);
  ASSERT_NEAR(level, 0.01f, 1e-5f);
  auto out = normalize_audio_level(with_loud, 0.1f);
  // About 0.2 × 10 = 2, which is above full scale, so the soft limit turns it into 1 - e^-2 ≈
  // 0.8647.
  const float product = 0.2f * std::min(0.1f / level, 10.0f);
  EXPECT_NEAR(out[0], 1.0f - std::exp(-product), 1e-5f);
  EXPECT_NEAR(out[0], 0.8647f, 2e-3f);
  // The soft limit only acts above full scale and keeps the sign.
  auto limited = normalize_audio_level(std::vector<float>{0.1f, -0.1f, 0.05f, -0.2f}, 1.0f);
  // The RMS here is 0.125 and the gain 8, so -0.2 becomes -1.6 and is limited to about -0.798,
  // while 0.1 becomes 0.8 and is left alone.
  EXPECT_LT(limited[3], 0.0f);
  for (float v : limited) EXPECT_LE(std::fabs(v), 1.0f);
  // Beyond full scale in a group of four and in the tail alike.
  for (std::size_t n : {4u, 5u, 6u, 7u, 9u}) {
    std::vector<float> in(n, 0.05f);
    in[n - 1] = -0.3f;
    in[1] = 0.25f;
    const auto out = normalize_audio_level(in, 1.0f);
    const float gain = std::min(1.0f / rms(in), 10.0f);
    // Proves that the last sample does need limiting; without this the comparison below could pass
    // with the limiter never used.
    EXPECT_GT(std::fabs(in[n - 1] * gain), 1.0f) << n;
    for (std::size_t i = 0; i < n; ++i) {
      const float y = in[i] * gain;
      // The limit applies strictly above 1: a product of exactly 1 stays 1, while one just above
      // it becomes about 0.632. The exact comparison below ties the code to this order of float
      // operations.
      const float want = std::fabs(y) > 1.0f ? std::copysign(1.0f - std::exp(-std::fabs(y)), y) : y;
      EXPECT_EQ(out[i], want) << n << " " << i;
    }
  }
}

TEST(VisualizerBands, EdgeCasesAndRange) {
  const Bands zeros{};
  EXPECT_EQ(compute_visualizer_bands({}, 48000), zeros);
  EXPECT_EQ(compute_visualizer_bands(silence(1024), 48000), zeros);
  EXPECT_EQ(compute_visualizer_bands(sine(1024, 0.5f, 440.0f, 48000), 0), zeros);
  for (std::uint32_t rate : {8000u, 16000u, 44100u, 48000u, 96000u}) {
    for (float amp : {0.001f, 0.05f, 1.0f, 40.0f}) {
      // An amplitude of 40 is far beyond full scale and must still be clamped to 1. At 8 kHz half
      // the rate is 4000 Hz, under the 5000 Hz that tops the scale used at 48 kHz.
      const auto b = compute_visualizer_bands(sine(1024, amp, 300.0f, rate), rate);
      for (float v : b) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
      }
    }
  }
  // NaN input yields zeros, not NaN.
  std::vector<float> nan_chunk(64, std::nanf(""));
  for (float v : compute_visualizer_bands(nan_chunk, 48000)) EXPECT_EQ(v, 0.0f);
}

TEST(VisualizerBands, ToneLandsInItsBand) {
  // Band 12 sits at 85 × (5000/85)^(12/23) ≈ 712.3 Hz at 48 kHz.
  const float f12 = 85.0f * std::pow(5000.0f / 85.0f, 12.0f / 23.0f);
  EXPECT_NEAR(f12, 712.30f, 0.05f);
  const std::uint32_t rate = 48000;
  const std::size_t n = 4800;
  const auto tone = sine(n, 0.01f, f12, rate);
  const auto b = compute_visualizer_bands(tone, rate);
  // Amplitude 0.01 reads about sqrt(20 × 0.01) ≈ 0.45 at its own band.
  EXPECT_NEAR(b[12], std::sqrt(20.0f * 0.01f), 0.03f);
  // Bands 10 to 14 are left out because a tone also spills into the bands next to its own.
  for (std::size_t i = 0; i < kBandCount; ++i) {
    if (i < 10 || i > 14) {
      EXPECT_LT(b[i], b[12] * 0.5f) << i;
    }
  }
  // sqrt(20 × 0.06) ≈ 1.095 is over the top of the range, so the band reads exactly 1.
  EXPECT_EQ(compute_visualizer_bands(sine(n, 0.06f, f12, rate), rate)[12], 1.0f);  // saturated
}

TEST(Wav, ExactBytes) {
  auto wav = samples_to_wav(16000, std::vector<float>{0.5f, -1.0f, 2.0f, 0.0f});
  ASSERT_TRUE(wav.ok());
  // Samples are clamped, scaled by 32767 and cut towards zero: 0.5 gives 16383.5 and is stored as
  // 16383, low byte first, while 2.0 is stored as 32767.
  const std::vector<std::uint8_t> expected = {'R',  'I',  'F',  'F',  44,   0,    0,    0,    'W',  'A',
                                              'V',  'E',  'f',  'm',  't',  ' ',  16,   0,    0,    0,
                                              1,    0,    1,    0,    0x80, 0x3e, 0,    0,  // 16000
                                              0x00, 0x7d, 0,    0,                          // 32000
                                              2,    0,    16,   0,    'd',  'a',  't',  'a',  8,    0,
                                              0,    0,    0xff, 0x3f, 0x01, 0x80, 0xff, 0x7f, 0x00, 0x00};
  EXPECT_EQ(*wav, expected);
  auto b64 = samples_to_wav_b64(16000, std::vector<float>{0.5f, -1.0f, 2.0f, 0.0f});
  ASSERT_TRUE(b64.ok());
  EXPECT_EQ(base::base64_decode(*b64), expected);

  auto one = samples_to_wav(96000, std::vector<float>{0.25f});
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->size(), 46u);
  // The size at offset 4 leaves out the first eight bytes, 46 - 8 = 38, and the one at offset 40
  // counts sample bytes only.
  EXPECT_EQ(le32(*one, 4), 38u);
  EXPECT_EQ(le32(*one, 40), 2u);
}

TEST(Wav, ConversionSaturatesAndMapsNanToZero) {
  const float inf = std::numeric_limits<float>::infinity();
  auto wav = samples_to_wav(8000, std::vector<float>{std::nanf(""), inf, -inf, -0.99999f, 1e30f, -1.5f, 0.00002f});
  ASSERT_TRUE(wav.ok());
  std::vector<std::int16_t> got;
  for (std::size_t i = 44; i < wav->size(); i += 2) got.push_back(static_cast<std::int16_t>(le16(*wav, i)));
  // Negative full scale is -32767, so -32768 does not occur. Truncation shows in -0.99999 × 32767
  // ≈ -32766.67, which becomes -32766, and in 0.00002, which becomes 0.
  EXPECT_EQ(got, (std::vector<std::int16_t>{0, 32767, -32767, -32766, 32767, -32767, 0}));
}

TEST(Wav, Base64OfEveryLengthAndEveryConversionLane) {
  // Lengths that end on each remainder of the base64 groups and of the four-sample conversion,
  // with the special values at every position.
  const float specials[] = {std::nanf(""), 1.5f, -1.5f, 1.0f, -1.0f, -0.0f, 0.99999f, -0.49999f, 3e-5f};
  for (std::size_t n = 1; n <= 23; ++n) {
    std::vector<float> x(n);
    // Adding n shifts the list by one for each length, which moves every special value through the
    // positions of a four-sample group.
    for (std::size_t i = 0; i < n; ++i) x[i] = specials[(i + n) % std::size(specials)];
    const auto wav = samples_to_wav(8000, x);
    const auto b64 = samples_to_wav_b64(8000, x);
    ASSERT_TRUE(wav.ok() && b64.ok());
    EXPECT_EQ(*b64, base::base64_encode(*wav)) << n;
    for (std::size_t i = 0; i < n; ++i) {
      // NaN is replaced before clamping because std::clamp would hand it back, and converting NaN
      // to an integer is undefined.
      float c = std::isnan(x[i]) ? 0.0f : std::clamp(x[i], -1.0f, 1.0f);
      EXPECT_EQ(static_cast<std::int16_t>(le16(*wav, 44 + 2 * i)), static_cast<std::int16_t>(c * 32767.0f))
          << n << " " << i;
    }
  }
}

TEST(Wav, Failures) {
  struct Case {
    std::uint32_t rate;
    std::size_t n;
    std::string error;
  };
  const Case cases[] = {
      {7999, 4, "Invalid sample rate: 7999. Expected 8000-96000 Hz"},
      {96001, 4, "Invalid sample rate: 96001. Expected 8000-96000 Hz"},
      {7999, 0, "Invalid sample rate: 7999. Expected 8000-96000 Hz"},  // the rate is tested first
      {8000, 0, "Empty audio buffer"},
  };
  for (const auto& c : cases) {
    auto r = samples_to_wav_b64(c.rate, std::vector<float>(c.n, 0.1f));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), c.error);
  }
  // Both ends of the range are accepted: 8000 here, and 96000 in the one-sample case of
  // ExactBytes.
  EXPECT_TRUE(samples_to_wav_b64(8000, std::vector<float>{0.1f}).ok());
}

// A plain cast of a floating value whose whole part does not fit the integer type is undefined.
// This one pins to the nearest limit, maps NaN to 0 and otherwise drops the fraction towards zero.
TEST(SaturatingCast, NeverUndefined) {
  EXPECT_EQ(saturating_cast<std::uint32_t>(-5.0), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(std::nan("")), 0u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(1e20), 4294967295u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(4294967295.9), 4294967295u);
  EXPECT_EQ(saturating_cast<std::uint32_t>(48000.99), 48000u);
  EXPECT_EQ(saturating_cast<std::int16_t>(-32768.5f), -32768);
  EXPECT_EQ(saturating_cast<std::int16_t>(-1.9f), -1);
  EXPECT_EQ(saturating_cast<std::int64_t>(std::numeric_limits<double>::infinity()),
            std::numeric_limits<std::int64_t>::max());
  // The input is 2^64, one more than the largest value. That largest value has no exact double and
  // rounds up to 2^64, so a bound test using "greater than" would let this input through.
  EXPECT_EQ(saturating_cast<std::uint64_t>(1.8446744073709552e19), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
