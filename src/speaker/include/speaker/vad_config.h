#pragma once
// Voice-activity settings exchanged with the pages as a JSON object with snake_case keys.
#include <base/json.h>
#include <base/result.h>
#include <tavelin/command/wire.h>

#include <cstdint>
#include <string>

namespace tavelin::speaker {

struct VadConfig {
  bool enabled = true;                  // system audio: true = speech detection, false = continuous recording
  std::uint64_t hop_size = 1024;        // samples per analysis chunk
  float sensitivity_rms = 0.012f;       // speech when the gated RMS is strictly above this
  float peak_threshold = 0.035f;        // speech when the gated peak is strictly above this
  std::uint64_t silence_chunks = 45;    // non-speech chunks that end a segment
  std::uint64_t min_speech_chunks = 7;  // shorter segments are discarded
  std::uint64_t pre_speech_chunks = 12;
  float noise_gate_threshold = 0.003f;
  std::uint64_t max_recording_duration_secs = 180;

  bool operator==(const VadConfig&) const = default;
};

// The JSON form: the nine keys in declaration order; each float written as the shortest decimal
// that reads back as the same 32-bit value.
base::Json to_json(const VadConfig& config);

inline constexpr std::uint64_t kMaxHopSize = 8192;     // 85 ms at 96 kHz, 1 s at 8 kHz
inline constexpr std::uint64_t kMaxChunkCount = 1000;  // silence_chunks and pre_speech_chunks

// The checks every stored or started configuration passes: sensitivity in 0..1, a recording limit
// of at most an hour, a hop of 1 to kMaxHopSize (a zero hop would cut empty chunks forever) and at
// most kMaxChunkCount silence and pre-roll chunks.
base::Result<void> validate(const VadConfig& config);

// A JSON number whose shortest double text is the shortest text of `value` as a 32-bit float,
// so a JSON writer that prints doubles shortest-first prints the float's own digits.
base::Json float_json(float value);

// Rounds a double to the nearest 32-bit float without undefined behaviour: values beyond the
// float range become infinities, NaN stays NaN.
float round_to_float(double value);

}  // namespace tavelin::speaker

template <>
struct shell::WireReader<tavelin::speaker::VadConfig> {
  static base::Result<tavelin::speaker::VadConfig> read(const Json& v);
};
