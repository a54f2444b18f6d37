#include <speaker/vad_config.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace tavelin::speaker {

float round_to_float(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and the next power of two: from here on the nearest
  // float is infinity (ties go to the even neighbour, which is infinity).
  constexpr double kOverflow = kMax + 0x1p103;
  const double magnitude = std::fabs(value);
  if (magnitude > kMax) {
    const float capped = magnitude < kOverflow ? std::numeric_limits<float>::max()
                                               : std::numeric_limits<float>::infinity();
    return value < 0 ? -capped : capped;
  }
  return static_cast<float>(value);
}

base::Json float_json(float value) {
  if (!std::isfinite(value)) return base::Json(static_cast<double>(value));
  char text[64];
  auto res = std::to_chars(text, text + sizeof text, value);
  double shortest = static_cast<double>(value);
  // The double nearest to the float's shortest text has that same text as its shortest form.
  std::from_chars(text, res.ptr, shortest);
  return base::Json(shortest);
}

base::Json to_json(const VadConfig& c) {
  base::Json j = base::Json::object();
  // Inserted in declaration order; an insertion-ordered Json type writes them in this order.
  j["enabled"] = c.enabled;
  j["hop_size"] = c.hop_size;
  j["sensitivity_rms"] = float_json(c.sensitivity_rms);
  j["peak_threshold"] = float_json(c.peak_threshold);
  j["silence_chunks"] = c.silence_chunks;
  j["min_speech_chunks"] = c.min_speech_chunks;
  j["pre_speech_chunks"] = c.pre_speech_chunks;
  j["noise_gate_threshold"] = float_json(c.noise_gate_threshold);
  j["max_recording_duration_secs"] = c.max_recording_duration_secs;
  return j;
}

base::Result<void> validate(const VadConfig& c) {
  // Written so that NaN fails too.
  if (!(c.sensitivity_rms >= 0.0f && c.sensitivity_rms <= 1.0f))
    return base::err("Invalid sensitivity_rms: must be 0.0-1.0");
  if (c.max_recording_duration_secs > 3600)
    return base::err("Invalid max_recording_duration_secs: must be <= 3600 (1 hour)");
  if (c.hop_size == 0) return base::err("Invalid hop_size: must be at least 1");
  // A capture keeps a chunk, a pre-roll of hop_size × pre_speech_chunks samples and up to
  // hop_size × silence_chunks samples of closing silence: bounded, these stay below about 33 MB
  // each whatever a page sends.
  if (c.hop_size > kMaxHopSize) return base::err("Invalid hop_size: must be <= ", std::to_string(kMaxHopSize));
  if (c.silence_chunks > kMaxChunkCount)
    return base::err("Invalid silence_chunks: must be <= ", std::to_string(kMaxChunkCount));
  if (c.pre_speech_chunks > kMaxChunkCount)
    return base::err("Invalid pre_speech_chunks: must be <= ", std::to_string(kMaxChunkCount));
  return {};
}

}  // namespace tavelin::speaker

namespace {
base::Result<float> read_float(const base::Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return shell::missing_field(key);
  if (!it->is_number()) return shell::invalid_type(*it, "f32");
  return tavelin::speaker::round_to_float(it->get<double>());
}
}  // namespace

base::Result<tavelin::speaker::VadConfig> shell::WireReader<tavelin::speaker::VadConfig>::read(const Json& v) {
  BASE_TRY_VOID(expect_record(v, "VadConfig"));
  tavelin::speaker::VadConfig c;
  BASE_TRY(c.enabled, read_field<bool>(v, "enabled"));
  BASE_TRY(c.hop_size, read_field<std::uint64_t>(v, "hop_size"));
  BASE_TRY(c.sensitivity_rms, read_float(v, "sensitivity_rms"));
  BASE_TRY(c.peak_threshold, read_float(v, "peak_threshold"));
  BASE_TRY(c.silence_chunks, read_field<std::uint64_t>(v, "silence_chunks"));
  BASE_TRY(c.min_speech_chunks, read_field<std::uint64_t>(v, "min_speech_chunks"));
  BASE_TRY(c.pre_speech_chunks, read_field<std::uint64_t>(v, "pre_speech_chunks"));
  BASE_TRY(c.noise_gate_threshold, read_float(v, "noise_gate_threshold"));
  BASE_TRY(c.max_recording_duration_secs, read_field<std::uint64_t>(v, "max_recording_duration_secs"));
  return c;
}
