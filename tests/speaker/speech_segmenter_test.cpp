#include <speaker/speech_segmenter.h>

#include "speaker_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace tavelin::speaker;
using namespace speaker_test;

struct Emitted {
  std::string event;
  Json payload;
};

// A segmenter over the system-audio names that records what it emits.
struct Harness {
  explicit Harness(VadConfig config = {}, std::uint32_t rate = 48000)
      : config(config),
        rate(rate),
        seg(config, rate, CaptureEventNames::system(), [this](const std::string& e, const Json& p) {
          out.push_back({e, p});
        }) {}

  // Pushes whole chunks: `speech` chunks of a tone, or silent chunks.
  void chunks(std::size_t n, bool speech) {
    const auto chunk = speech ? sine(config.hop_size, 0.1f, 440.0f, rate) : silence(config.hop_size);
    for (std::size_t i = 0; i < n; ++i)
      for (float x : chunk) seg.push(x);
  }
  void samples(const std::vector<float>& s) {
    for (float x : s) seg.push(x);
  }
  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const auto& e : out)
      if (e.event != "audio-level") names.push_back(e.event);
    return names;
  }
  std::size_t levels() const {
    std::size_t n = 0;
    for (const auto& e : out) n += e.event == "audio-level";
    return n;
  }
  Wav segment(std::size_t index = 0) const {
    std::size_t seen = 0;
    for (const auto& e : out)
      if (e.event == "speech-detected" && seen++ == index) return decode_wav(e.payload.get<std::string>());
    ADD_FAILURE() << "no segment " << index;
    return {};
  }

  VadConfig config;
  std::uint32_t rate;
  std::vector<Emitted> out;
  SpeechSegmenter seg;
};

TEST(SpeechSegmenter, FewerThanOneChunkEmitsNothing) {
  Harness h;
  h.samples(sine(1023, 0.5f, 440.0f, 48000));
  EXPECT_TRUE(h.out.empty());
}

TEST(SpeechSegmenter, LevelEventsOnEverySecondChunkAcrossSegments) {
  Harness h;
  h.chunks(1, false);
  EXPECT_EQ(h.levels(), 0u);
  h.chunks(1, false);
  ASSERT_EQ(h.levels(), 1u);
  const Json& bands = h.out.back().payload;
  ASSERT_TRUE(bands.is_array());
  EXPECT_EQ(bands.size(), 24u);
  for (const auto& b : bands) {
    EXPECT_GE(b.get<double>(), 0.0);
    EXPECT_LE(b.get<double>(), 1.0);
  }
  // Through a whole segment and beyond: one per two chunks while there is sound; silence goes
  // out once, then nothing until a band moves again.
  h.chunks(9, true);
  EXPECT_EQ(h.levels(), 1u + 4u);  // chunks 3, 5, 7 and 9
  h.chunks(50, false);
  EXPECT_EQ(h.levels(), 5u + 1u);  // chunk 11 falls silent; 13 to 59 repeat it
  h.chunks(3, true);
  EXPECT_EQ(h.seg.chunk_index(), 64u);
  EXPECT_EQ(h.levels(), 6u + 2u);  // chunks 61 and 63
}

TEST(SpeechSegmenter, SilentLevelsGoOutOnceUntilABandMoves) {
  Harness h;
  const auto level_payloads = [&h] {
    std::vector<Json> v;
    for (const auto& e : h.out)
      if (e.event == "audio-level") v.push_back(e.payload);
    return v;
  };
  const auto silent = [](const Json& bands) {
    return std::all_of(bands.begin(), bands.end(), [](const Json& b) { return b.get<double>() == 0.0; });
  };
  h.chunks(10, false);
  auto got = level_payloads();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(silent(got[0]));
  // A faint sound (below the gate, which only softens it, and far from speech) moves the bands:
  // it goes out on every second chunk, and the silence after it is sent again, once.
  h.samples(std::vector<float>(4 * 1024, 0.002f));
  h.chunks(10, false);
  got = level_payloads();
  ASSERT_EQ(got.size(), 1u + 2u + 1u);
  EXPECT_FALSE(silent(got[1]));
  EXPECT_FALSE(silent(got[2]));
  EXPECT_TRUE(silent(got[3]));
  EXPECT_TRUE(h.events().empty());
  // The microphone's capture follows the same rule under its own event name.
  std::vector<std::string> mic;
  VadConfig config;
  SpeechSegmenter seg(config, 48000, CaptureEventNames::mic(),
                      [&mic](const std::string& e, const Json&) { mic.push_back(e); });
  for (int i = 0; i < 20 * 1024; ++i) seg.push(0.0f);
  EXPECT_EQ(mic, (std::vector<std::string>{"mic-audio-level"}));
}

TEST(SpeechSegmenter, OnsetCarriesTheLastPreRollChunksInOrder) {
  Harness h;
  // 20 quiet chunks, each a different constant below both thresholds (and above the gate).
  for (int k = 0; k < 20; ++k) h.samples(std::vector<float>(1024, 0.0005f * static_cast<float>(k + 1)));
  EXPECT_EQ(h.seg.pre_roll_size(), 12u * 1024u);
  h.chunks(10, true);
  h.chunks(45, false);
  ASSERT_EQ(h.events(), (std::vector<std::string>{"speech-start", "speech-detected"}));
  const Wav w = h.segment();
  EXPECT_EQ(w.rate, 48000u);
  EXPECT_EQ(w.channels, 1u);
  EXPECT_EQ(w.bits, 16u);
  // 12 pre-roll + 10 speech + 45 silent chunks, less the silence beyond 150 ms.
  EXPECT_EQ(w.samples.size(), 22u * 1024u + 7200u);
  // Pre-roll chunk j holds the value of quiet chunk 8 + j; normalisation keeps the ratios.
  const double first = w.samples[0];
  ASSERT_GT(first, 0);
  for (int j = 0; j < 12; ++j)
    EXPECT_NEAR(w.samples[static_cast<std::size_t>(j) * 1024] / first, (9.0 + j) / 9.0, 0.01) << j;
}

TEST(SpeechSegmenter, SegmentOutcomes) {
  struct Case {
    const char* what;
    std::function<void(VadConfig&)> config;
    std::vector<std::pair<std::size_t, bool>> pattern;  // (chunks, speech?)
    std::vector<std::string> events;
    std::size_t segment_samples;  // of the first segment, when one is emitted
  };
  const Case cases[] = {
      {"exactly min_speech_chunks is kept",
       [](VadConfig&) {},
       {{7, true}, {45, false}},
       {"speech-start", "speech-detected"},
       7 * 1024 + 7200},
      {"one fewer is discarded", [](VadConfig&) {}, {{6, true}, {45, false}}, {"speech-start", "speech-discarded"}, 0},
      {"44 silent chunks do not end it",
       [](VadConfig&) {},
       {{7, true}, {44, false}, {1, true}, {45, false}},
       {"speech-start", "speech-detected"},
       (7 + 44 + 1) * 1024 + 7200},
      {"silence_chunks 0 ends at the first quiet chunk",
       [](VadConfig& c) { c.silence_chunks = 0; },
       {{7, true}, {1, false}},
       {"speech-start", "speech-detected"},
       8 * 1024},
      {"pre_speech_chunks 0: no pre-roll",
       [](VadConfig& c) { c.pre_speech_chunks = 0; },
       {{5, false}, {7, true}, {45, false}},
       {"speech-start", "speech-detected"},
       7 * 1024 + 7200},
      {"min_speech_chunks 0 keeps every segment",
       [](VadConfig& c) { c.min_speech_chunks = 0; },
       {{1, true}, {45, false}},
       {"speech-start", "speech-detected"},
       1 * 1024 + 7200},
      {"a second segment starts with a fresh pre-roll",
       [](VadConfig&) {},
       {{7, true}, {45, false}, {3, false}, {7, true}, {45, false}},
       {"speech-start", "speech-detected", "speech-start", "speech-detected"},
       7 * 1024 + 7200},
      {"stopping mid-segment emits nothing for it", [](VadConfig&) {}, {{20, true}, {10, false}}, {"speech-start"}, 0},
  };
  for (const auto& c : cases) {
    VadConfig cfg;
    c.config(cfg);
    Harness h(cfg);
    for (auto [n, speech] : c.pattern) h.chunks(n, speech);
    EXPECT_EQ(h.events(), c.events) << c.what;
    if (c.segment_samples) {
      EXPECT_EQ(h.segment().samples.size(), c.segment_samples) << c.what;
    }
    for (const auto& e : h.out) {
      if (e.event == "speech-discarded") {
        EXPECT_EQ(e.payload, "Audio too short (likely background noise)");
      }
    }
  }
}

TEST(SpeechSegmenter, SegmentsAreGatedAndNormalised) {
  Harness h;
  // A quiet tone (RMS ~0.014): normalised up, capped at a gain of 10.
  const auto quiet = sine(1024, 0.02f, 440.0f, 48000);
  for (int i = 0; i < 8; ++i) h.samples(quiet);
  h.chunks(45, false);
  const Wav w = h.segment();
  std::int16_t top = 0;
  for (auto s : w.samples) top = std::max<std::int16_t>(top, static_cast<std::int16_t>(std::abs(s)));
  // Gain 0.1 / RMS of the whole segment, well above the input's 0.02 × 32767 = 655.
  EXPECT_GT(top, 3000);
  EXPECT_LE(top, 32767);
}

TEST(SpeechSegmenter, ThirtySecondCap) {
  Harness h;
  h.chunks(31 * 48000 / 1024 + 1, true);  // 31 s of speech
  ASSERT_EQ(h.events(), (std::vector<std::string>{"speech-start", "speech-detected", "speech-start"}));
  // The first speech chunk that takes the buffer past 30 × rate: chunk 1407.
  EXPECT_EQ(h.segment().samples.size(), 1407u * 1024u);
  EXPECT_TRUE(h.seg.in_speech());
}

TEST(SpeechSegmenter, EncodingFailures) {
  // 7 kHz cannot be written as WAV: a silence-ended segment reports it, the cap says nothing.
  Harness h(VadConfig{}, 7000);
  h.chunks(7, true);
  h.chunks(45, false);
  ASSERT_EQ(h.events(), (std::vector<std::string>{"speech-start", "audio-encoding-error"}));
  EXPECT_EQ(h.out.back().payload, "Failed to encode speech");
  h.out.clear();
  h.chunks(30 * 7000 / 1024 + 2, true);
  EXPECT_EQ(h.events(), (std::vector<std::string>{"speech-start", "speech-start"}));
}

TEST(SpeechSegmenter, SmallHopAtSixteenKilohertz) {
  VadConfig cfg;
  cfg.hop_size = 160;
  Harness h(cfg, 16000);
  h.chunks(30, false);
  h.chunks(10, true);
  h.chunks(45, false);
  ASSERT_EQ(h.events(), (std::vector<std::string>{"speech-start", "speech-detected"}));
  // keep = 16000 × 15 / 100 = 2400; pre-roll 12 chunks.
  EXPECT_EQ(h.segment().samples.size(), (12u + 10u) * 160u + 2400u);
  EXPECT_EQ(h.segment().rate, 16000u);
}

// Speech-like audio: bursts of a tone with an envelope over room noise, with pauses of varying
// length, so that segments start, end, are discarded and carry pre-roll.
std::vector<float> talk(std::uint32_t rate, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 0.002f);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> out;
  for (int burst = 0; burst < 6; ++burst) {
    const auto n = static_cast<std::size_t>(rate * (0.05f + 0.8f * u(rng)));
    const auto voice = sine(n, 0.02f + 0.2f * u(rng), 150.0f + 400.0f * u(rng), rate);
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(voice[i] * (0.5f + 0.5f * std::sin(25.0f * i / rate)) + noise(rng));
    const auto pause = static_cast<std::size_t>(rate * (0.2f + 1.2f * u(rng)));
    for (std::size_t i = 0; i < pause; ++i) out.push_back(noise(rng));
  }
  return out;
}

TEST(SpeechSegmenter, FeedingBlocksIsPushingSamples) {
  // The task hands over whatever one wake-up read; the outcome must not depend on how the
  // samples were cut, whatever the hop and pre-roll.
  struct Case {
    std::uint64_t hop, pre_roll, silence;
  };
  const Case cases[] = {{1024, 12, 8}, {480, 3, 10}, {333, 0, 5}, {100, 25, 20}};
  for (const auto& c : cases) {
    VadConfig cfg;
    cfg.hop_size = c.hop;
    cfg.pre_speech_chunks = c.pre_roll;
    cfg.silence_chunks = c.silence;
    const auto audio = talk(16000, static_cast<unsigned>(c.hop));
    Harness one(cfg, 16000), blocks(cfg, 16000);
    one.samples(audio);
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> size(1, 3 * c.hop);
    for (std::size_t at = 0; at < audio.size();) {
      std::span<const float> got(audio.data() + at, std::min(size(rng), audio.size() - at));
      at += got.size();
      while (!got.empty()) {
        const std::size_t took = blocks.seg.feed(got);
        ASSERT_GT(took, 0u);
        ASSERT_LE(took, c.hop);
        got = got.subspan(took);
      }
    }
    ASSERT_EQ(one.out.size(), blocks.out.size()) << c.hop;
    EXPECT_GE(one.events().size(), 2u) << c.hop;  // the audio does reach segments
    for (std::size_t i = 0; i < one.out.size(); ++i) {
      EXPECT_EQ(one.out[i].event, blocks.out[i].event) << c.hop << " #" << i;
      EXPECT_EQ(one.out[i].payload, blocks.out[i].payload) << c.hop << " #" << i;
    }
    EXPECT_EQ(one.seg.until_chunk(), blocks.seg.until_chunk());
  }
}

TEST(SpeechSegmenter, PreRollKeepsTheNewestSamplesWhateverTheChunkSizes) {
  // Chunks of uneven sizes (as process_chunk allows) through a pre-roll of 3 × 64 samples: the
  // onset carries exactly the last 192 quiet samples, oldest first.
  VadConfig cfg;
  cfg.hop_size = 64;
  cfg.pre_speech_chunks = 3;
  cfg.silence_chunks = 0;
  cfg.min_speech_chunks = 0;
  cfg.noise_gate_threshold = 0.0f;  // keep the values as they are
  Harness h(cfg, 16000);
  std::vector<float> quiet;
  const std::size_t sizes[] = {50, 1, 64, 130, 7, 200, 64, 3, 90};
  for (std::size_t n : sizes) {
    std::vector<float> chunk(n);
    for (auto& x : chunk) x = 1e-4f * static_cast<float>(quiet.size() % 97 + 1), quiet.push_back(x);
    h.seg.process_chunk(chunk);
    EXPECT_EQ(h.seg.pre_roll_size(), std::min<std::size_t>(quiet.size(), 192));
  }
  const std::vector<float> loud(64, 0.5f);
  h.seg.process_chunk(loud);
  const std::vector<float> still(64, 0.0f);
  h.seg.process_chunk(still);
  ASSERT_EQ(h.events(), (std::vector<std::string>{"speech-start", "speech-detected"}));
  const Wav w = h.segment();
  ASSERT_EQ(w.samples.size(), 192u + 64u + 64u);
  // Normalisation scales every sample alike: compare the ratios to the loud chunk.
  for (std::size_t i = 0; i < 192; ++i) {
    const float x = quiet[quiet.size() - 192 + i];
    EXPECT_NEAR(w.samples[i] / static_cast<double>(w.samples[192]), x / 0.5, 2e-4) << i;
  }
}

TEST(SpeechSegmenter, QuietChunksThatMayWait) {
  Harness h;
  EXPECT_FLOAT_EQ(h.seg.quiet_level(), 0.006f);  // half the lower of 0.012 and 0.035
  // Chunk 0 is next: no level event due, idle.
  EXPECT_TRUE(h.seg.quiet_chunk_can_wait());
  h.chunks(1, false);
  EXPECT_FALSE(h.seg.quiet_chunk_can_wait());  // chunk 1 carries a level event
  h.chunks(1, false);
  EXPECT_TRUE(h.seg.quiet_chunk_can_wait());
  h.samples(std::vector<float>(10, 0.0f));
  EXPECT_TRUE(h.seg.quiet_chunk_can_wait());  // partly filled, quietly
  h.samples(std::vector<float>(1, 0.01f));
  EXPECT_FALSE(h.seg.quiet_chunk_can_wait());  // one of its samples is loud
  h.samples(std::vector<float>(1013, 0.0f));
  h.chunks(1, false);
  // In a segment: fine while the silence cannot reach silence_chunks with the next chunk.
  h.chunks(8, true);  // chunks 4..11: next is 12
  ASSERT_TRUE(h.seg.in_speech());
  EXPECT_TRUE(h.seg.quiet_chunk_can_wait());
  h.chunks(44, false);  // silence 44: the next quiet chunk (index 56) ends the segment
  EXPECT_EQ(h.seg.chunk_index() % 2, 0u);
  EXPECT_FALSE(h.seg.quiet_chunk_can_wait());
  h.chunks(2, false);
  ASSERT_FALSE(h.seg.in_speech());
  EXPECT_TRUE(h.seg.quiet_chunk_can_wait());

  // Thresholds that give no quiet level: every chunk may need an answer.
  for (auto [rms, peak] : {std::pair{0.0f, 0.035f}, std::pair{0.012f, -1.0f}, std::pair{std::nanf(""), 0.035f}}) {
    VadConfig cfg;
    cfg.sensitivity_rms = rms;
    cfg.peak_threshold = peak;
    Harness z(cfg);
    EXPECT_EQ(z.seg.quiet_level(), 0.0f);
    EXPECT_FALSE(z.seg.quiet_chunk_can_wait());
  }
}

TEST(SpeechSegmenter, AChunkBelowTheQuietLevelIsNeverSpeech) {
  // The promise quiet_level() makes, at its edge: every sample just below it, in the loudest
  // shape for the RMS (all at full magnitude), with thresholds whose lower one is the RMS.
  for (auto [rms, peak] : {std::pair{0.012f, 0.035f}, std::pair{0.05f, 0.01f}, std::pair{1e-6f, 1e-6f}}) {
    VadConfig cfg;
    cfg.sensitivity_rms = rms;
    cfg.peak_threshold = peak;
    cfg.noise_gate_threshold = 0.0f;
    Harness h(cfg);
    const float edge = h.seg.quiet_level();
    ASSERT_GT(edge, 0.0f);
    std::vector<float> chunk(1024);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = i % 2 ? edge : -edge;
    for (int k = 0; k < 4; ++k) h.seg.process_chunk(chunk);
    EXPECT_FALSE(h.seg.in_speech()) << rms << " " << peak;
    // Twice the level (the lower threshold itself) over the RMS limit is speech, so the margin
    // is not idle.
    for (auto& x : chunk) x *= 2.01f;
    h.seg.process_chunk(chunk);
    EXPECT_TRUE(h.seg.in_speech()) << rms << " " << peak;
  }
}

}  // namespace
