#pragma once
// Speech detection over a sample sequence: chunks of `hop_size`, noise gate, RMS/peak test,
// pre-roll, level bands on every second chunk (silent bands once, until a band moves again),
// segments ended by silence (trimmed) or by the 30-second cap. Pure: what it reports goes
// through the emit function it is given.
#include <speaker/vad_config.h>

#include <base/json.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tavelin::speaker {

// The names one capture task uses.
struct CaptureEventNames {
  std::string label;  // log field `capture`
  std::string speech_start;
  std::string segment_ready;
  std::string level;
  std::string discarded;
  std::string encoding_error;
  std::string stop;     // listened for
  std::string stopped;  // emitted when the capture ends by itself

  static CaptureEventNames system();
  static CaptureEventNames mic();
};

using EmitFn = std::function<void(const std::string& event, const base::Json& payload)>;

class SpeechSegmenter {
 public:
  static constexpr std::uint32_t kMaxSegmentSecs = 30;

  SpeechSegmenter(const VadConfig& config, std::uint32_t sample_rate, CaptureEventNames names, EmitFn emit);

  // One sample; completes and processes a chunk every `hop_size` samples.
  void push(float sample) {
    pending_.push_back(sample);
    if (pending_.size() >= hop_) {
      process_chunk(pending_);
      pending_.clear();
    }
  }
  // Takes samples up to the end of the current chunk and processes that chunk once it is
  // complete; returns how many it took (at least one unless `samples` is empty). Feeding a
  // sequence this way is the same as pushing its samples one by one.
  std::size_t feed(std::span<const float> samples);
  // Processes one whole chunk (exposed for tests and benchmarks).
  void process_chunk(std::span<const float> chunk);

  // Samples still needed to complete the current chunk.
  std::uint64_t until_chunk() const { return hop_ - pending_.size(); }
  // A chunk none of whose samples is louder than this (|x| > quiet_level()) is not speech:
  // gating only lowers samples, and the RMS of a chunk exceeds its largest magnitude by a few
  // rounding units at most. 0 when the thresholds give no such level.
  float quiet_level() const { return quiet_level_; }
  // Whether the chunk now being filled, if quiet, would change nothing anyone sees at once: no
  // level event is due with it and it cannot end or cap a segment. A consumer may then process
  // it together with the next one. (The samples of it already taken count: any loud one says no.)
  bool quiet_chunk_can_wait() const;
  bool in_speech() const { return in_speech_; }
  std::uint64_t chunk_index() const { return chunk_index_; }
  std::size_t speech_buffer_size() const { return speech_.size(); }
  std::size_t pre_roll_size() const { return pre_roll_size_; }

 private:
  void append_pre_roll(std::span<const float> gated);
  void move_pre_roll_into_speech();
  void end_segment_by_silence();
  void flush_at_cap();
  void reset_segment();

  VadConfig config_;
  std::uint32_t rate_;
  std::uint64_t hop_;
  CaptureEventNames names_;
  EmitFn emit_;

  std::vector<float> pending_;  // samples of the chunk being filled
  std::vector<float> gated_;    // reused per chunk
  // Pre-roll: a circular buffer of at most pre_roll_cap_ samples, filled lazily.
  std::vector<float> pre_roll_;
  std::size_t pre_roll_cap_ = 0;
  std::size_t pre_roll_start_ = 0;
  std::size_t pre_roll_size_ = 0;
  std::vector<float> speech_;
  bool in_speech_ = false;
  std::uint64_t silence_count_ = 0;
  std::uint64_t speech_chunk_count_ = 0;
  std::uint64_t chunk_index_ = 0;
  bool silence_shown_ = false;  // the last level event sent was all zeros
  std::uint64_t max_segment_samples_;
  float quiet_level_ = 0.0f;
};

}  // namespace tavelin::speaker
