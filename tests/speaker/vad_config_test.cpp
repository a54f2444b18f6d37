/*
 * Pins down how VadConfig travels as JSON and which values it accepts. The defaults are written
 * and compared with one reference text; that same text, parsed and altered in one place, then
 * feeds the strict reader. Reading judges the kind of each value, while validate judges ranges on
 * a finished struct, so a config can pass the first and still be refused by the second. The float
 * tests cover the rounding and printing beneath both, and the last test compares json_text with
 * the JSON library's own dump().
 */
#include <speaker/vad_config.h>

#include "speaker_test_support.h"

#include <base/json_text.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>

namespace {

using base::Json;
using tavelin::speaker::VadConfig;
using namespace speaker_test;

// The two raw literals join into one text without spaces or line breaks. Key order and number
// spelling both count, since the written defaults are compared with it byte for byte.
constexpr const char* kDefaultText =
    R"({"enabled":true,"hop_size":1024,"sensitivity_rms":0.012,"peak_threshold":0.035,"silence_chunks":45,)"
    R"("min_speech_chunks":7,"pre_speech_chunks":12,"noise_gate_threshold":0.003,"max_recording_duration_secs":180})";

// The text a JSON value gets on the way to the page.
std::string text_of(const Json& j) { return base::json_text(j); }

TEST(VadConfigJson, DefaultsWriteTheExactFieldTexts) {
  const Json written = tavelin::speaker::to_json(VadConfig{});
  // Floats are compared as doubles here. A member merely widened from float would hold about
  // 0.0120000001 and differ from the parsed 0.012.
  EXPECT_EQ(written, Json::parse(kDefaultText));
  // Every member prints with exactly the digits of the reference text.
  const std::string reference = kDefaultText;
  for (auto it = written.begin(); it != written.end(); ++it) {
    // The quotes and colon are part of the search, so a key cannot match inside a longer one.
    const auto at = reference.find("\"" + it.key() + "\":");
    ASSERT_NE(at, std::string::npos) << it.key();
    // The 3 covers two quotes and the colon: for hop_size the value starts 8 + 3 = 11 characters
    // after the match and runs to the next comma, or to the closing brace for the last member.
    // This works because no value here contains either character.
    const auto from = at + it.key().size() + 3;
    const auto to = reference.find_first_of(",}", from);
    EXPECT_EQ(text_of(it.value()), reference.substr(from, to - from)) << it.key();
  }
  // The whole reply text, keys in declaration order.
  EXPECT_EQ(text_of(written), kDefaultText);
}

// The fixed seed makes each run test the same floats, so a failure can be repeated.
TEST(VadConfigJson, FloatsPrintShortestAndReadBackExactly) {
  // A spread of floats, including ones whose double expansion is long.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> values = {0.1f, 0.2f, 1.0f / 3.0f, 1e-7f, 3.4e38f, 1.17549435e-38f, 0.0f, 1.0f, 1234.5f};
  // The exponent runs from -8 to 3, so the random values spread over twelve powers of ten.
  for (int i = 0; i < 2000; ++i) values.push_back(unit(rng) * std::pow(10.0f, static_cast<float>(i % 12) - 8.0f));
  for (const float v : values) {
    const std::string text = text_of(tavelin::speaker::float_json(v));
    char buf[64];
    // to_chars without a precision gives the fewest digits that read back to the same float. It
    // writes no terminating zero, so the string is built from the pointer range.
    std::string shortest(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    // to_chars turns 1.0f into "1", which JSON would read as an integer; the expected text is
    // "1.0".
    if (shortest.find_first_of(".e") == std::string::npos) shortest += ".0";  // a float stays a float
    EXPECT_EQ(text, shortest);
    float back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, v) << text;
  }
}

TEST(VadConfigJson, ReadingIsStrict) {
  const Json base_cfg = Json::parse(kDefaultText);
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string error;  // empty = accepted
  };
  // Numbers are judged by how they are written, not by their value: 1024.0 and 1e3 are whole, yet
  // both are refused for usize. They are parsed from text to keep them floating point. The reverse
  // is allowed, so integer 0 is accepted for an f32, and an unknown key is ignored.
  const Case cases[] = {
      {"defaults", [](Json&) {}, ""},
      {"missing peak_threshold", [](Json& j) { j.erase("peak_threshold"); }, "missing field `peak_threshold`"},
      {"extra key", [](Json& j) { j["foo"] = 1; }, ""},
      {"hop as fraction", [](Json& j) { j["hop_size"] = 1024.5; },
       "invalid type: floating point `1024.5`, expected usize"},
      {"hop written as 1024.0", [](Json& j) { j["hop_size"] = Json::parse("1024.0"); },
       "invalid type: floating point `1024.0`, expected usize"},
      {"hop written as 1e3", [](Json& j) { j["hop_size"] = Json::parse("1e3"); },
       "invalid type: floating point `1000.0`, expected usize"},
      {"negative hop", [](Json& j) { j["hop_size"] = -1; }, "invalid value: integer `-1`, expected usize"},
      {"enabled as number", [](Json& j) { j["enabled"] = 1; }, "invalid type: integer `1`, expected a boolean"},
      {"float as text", [](Json& j) { j["sensitivity_rms"] = "0.1"; }, "invalid type: string \"0.1\", expected f32"},
      {"integer sensitivity", [](Json& j) { j["sensitivity_rms"] = 0; }, ""},
      {"not an object", [](Json& j) { j = Json::array(); }, "invalid type: sequence, expected struct VadConfig"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one change from reaching the next.
    Json j = base_cfg;
    c.change(j);
    auto r = tavelin::read_wire<VadConfig>(j);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.what << ": " << (r ? "" : r.message());
    } else {
      ASSERT_FALSE(r.ok()) << c.what;
      EXPECT_EQ(r.message(), c.error) << c.what;
    }
  }
  // Duplicate keys: the last one counts (the reader sees the parsed object).
  auto dup = tavelin::read_wire<VadConfig>(Json::parse(std::string(kDefaultText).replace(1, 0, R"("hop_size":1,)")));
  // The insertion at index 1 lands just after the opening brace, so hop_size 1 comes first and the
  // default 1024 second.
  ASSERT_TRUE(dup.ok());
  EXPECT_EQ(dup->hop_size, 1024u);
}

TEST(VadConfigJson, FloatsRoundFromDoubleWithoutOverflow) {
  EXPECT_EQ(tavelin::speaker::round_to_float(0.1), 0.1f);
  // A plain cast of a double beyond float range is undefined in C++, so the infinite result has to
  // be produced deliberately.
  EXPECT_EQ(tavelin::speaker::round_to_float(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(tavelin::speaker::round_to_float(-1e300), -std::numeric_limits<float>::infinity());
  // Just above the largest float but nearer to it than to the next power of two.
  EXPECT_EQ(tavelin::speaker::round_to_float(3.4028235e38 * (1 + 1e-9)), std::numeric_limits<float>::max());
  EXPECT_TRUE(std::isnan(tavelin::speaker::round_to_float(std::nan(""))));
  auto r = tavelin::read_wire<VadConfig>([] {
    Json j = Json::parse(kDefaultText);
    j["peak_threshold"] = 1e300;
    return j;
  }());
  ASSERT_TRUE(r.ok());
  // Reading does not refuse an overflowing number: 1e300 arrives as infinity.
  EXPECT_TRUE(std::isinf(r->peak_threshold));
}

TEST(VadConfigValidate, RangesAndHop) {
  struct Case {
    std::function<void(VadConfig&)> change;
    std::string error;
  };
  // Limits are inclusive and mostly tested in pairs, such as 8192 accepted and 8193 refused. NaN
  // has its own case because it compares false with both ends of a range.
  const Case cases[] = {
      {[](VadConfig&) {}, ""},
      {[](VadConfig& c) { c.sensitivity_rms = 1.0f; }, ""},
      {[](VadConfig& c) { c.sensitivity_rms = 0.0f; }, ""},
      {[](VadConfig& c) { c.sensitivity_rms = 1.5f; }, "Invalid sensitivity_rms: must be 0.0-1.0"},
      {[](VadConfig& c) { c.sensitivity_rms = -0.1f; }, "Invalid sensitivity_rms: must be 0.0-1.0"},
      {[](VadConfig& c) { c.sensitivity_rms = std::nanf(""); }, "Invalid sensitivity_rms: must be 0.0-1.0"},
      {[](VadConfig& c) { c.max_recording_duration_secs = 3600; }, ""},
      {[](VadConfig& c) { c.max_recording_duration_secs = 3601; },
       "Invalid max_recording_duration_secs: must be <= 3600 (1 hour)"},
      {[](VadConfig& c) {
         // With two fields out of range only one error comes back, and it is the one for
         // sensitivity_rms.
         c.max_recording_duration_secs = 99999;
         c.sensitivity_rms = 2.0f;
       },
       "Invalid sensitivity_rms: must be 0.0-1.0"},
      {[](VadConfig& c) { c.hop_size = 0; }, "Invalid hop_size: must be at least 1"},
      // The buffers a capture keeps grow with these: a page must not be able to make them huge.
      {[](VadConfig& c) { c.hop_size = 8192; }, ""},
      {[](VadConfig& c) { c.hop_size = 8193; }, "Invalid hop_size: must be <= 8192"},
      {[](VadConfig& c) { c.hop_size = std::uint64_t{1} << 40; }, "Invalid hop_size: must be <= 8192"},
      {[](VadConfig& c) { c.silence_chunks = 1000; }, ""},
      {[](VadConfig& c) { c.silence_chunks = 1001; }, "Invalid silence_chunks: must be <= 1000"},
      {[](VadConfig& c) { c.pre_speech_chunks = 1000; }, ""},
      {[](VadConfig& c) { c.pre_speech_chunks = ~std::uint64_t{0}; }, "Invalid pre_speech_chunks: must be <= 1000"},
      {[](VadConfig& c) { c.min_speech_chunks = ~std::uint64_t{0}; }, ""},  // only a count: nothing grows with it
  };
  for (const auto& c : cases) {
    VadConfig cfg;
    c.change(cfg);
    auto r = tavelin::speaker::validate(cfg);
    if (c.error.empty()) EXPECT_TRUE(r.ok()) << r.message();
    else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.message(), c.error);
    }
  }
}

}  // namespace

namespace {
TEST(JsonText, MatchesDumpExceptForShortestFloats) {
  // 18446744073709551615 is the largest unsigned 64-bit value; going through a signed integer or a
  // double would change it.
  const base::Json v = base::Json::parse(
      R"({"a":[1,-2,18446744073709551615,true,null,"t\"x\u00e9"],"b":{"c":1.0,"d":0.5,"e":[]},"f":{}})");
  EXPECT_EQ(base::json_text(v), v.dump());
  EXPECT_EQ(base::json_text(base::Json(5.2239010000000005e-07)), "5.223901e-07");  // dump() gives 17 digits here
  // JSON has no NaN, so it is written as null.
  EXPECT_EQ(base::json_text(base::Json(std::nan(""))), "null");
  EXPECT_EQ(base::json_text(base::Json(100.0)), "100.0");
  // A lone 0xff byte is not valid UTF-8 and plain dump() would throw, so the expected text comes
  // from the replacing error handler.
  EXPECT_EQ(base::json_text(base::Json(std::string("\xff"))),
            base::Json(std::string("\xff")).dump(-1, ' ', false, base::Json::error_handler_t::replace));
}
}  // namespace
