#include <speaker/speech_segmenter.h>

#include "speaker_test_support.h"

#include <gtest/gtest.h>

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
      : config(config), rate(rate), seg(config, rate, CaptureEventNames::system(), [this](const std::string& e, const Json& p) {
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
  // Through a whole segment and beyond: still one per two chunks.
  h.chunks(9, true);
  h.chunks(50, false);
  h.chunks(3, true);
  EXPECT_EQ(h.seg.chunk_index(), 64u);
  EXPECT_EQ(h.levels(), 32u);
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
      {"exactly min_speech_chunks is kept", [](VadConfig&) {}, {{7, true}, {45, false}},
       {"speech-start", "speech-detected"}, 7 * 1024 + 7200},
      {"one fewer is discarded", [](VadConfig&) {}, {{6, true}, {45, false}}, {"speech-start", "speech-discarded"}, 0},
      {"44 silent chunks do not end it", [](VadConfig&) {},
       {{7, true}, {44, false}, {1, true}, {45, false}},
       {"speech-start", "speech-detected"}, (7 + 44 + 1) * 1024 + 7200},
      {"silence_chunks 0 ends at the first quiet chunk", [](VadConfig& c) { c.silence_chunks = 0; },
       {{7, true}, {1, false}}, {"speech-start", "speech-detected"}, 8 * 1024},
      {"pre_speech_chunks 0: no pre-roll", [](VadConfig& c) { c.pre_speech_chunks = 0; },
       {{5, false}, {7, true}, {45, false}}, {"speech-start", "speech-detected"}, 7 * 1024 + 7200},
      {"min_speech_chunks 0 keeps every segment", [](VadConfig& c) { c.min_speech_chunks = 0; },
       {{1, true}, {45, false}}, {"speech-start", "speech-detected"}, 1 * 1024 + 7200},
      {"a second segment starts with a fresh pre-roll", [](VadConfig&) {},
       {{7, true}, {45, false}, {3, false}, {7, true}, {45, false}},
       {"speech-start", "speech-detected", "speech-start", "speech-detected"}, 7 * 1024 + 7200},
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

}  // namespace
