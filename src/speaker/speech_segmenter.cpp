/*
 * Cuts a stream of audio samples into spoken segments and reports them as named events. Samples
 * enter through feed, which gathers them into chunks of hop_ samples; process_chunk gates each
 * one, judges it speech or silence and moves the state between idle and in speech. While idle,
 * chunks go to a ring of recent audio that is put in front of the next segment, so the start of a
 * word is kept. A segment ends after enough silent chunks in a row or when it outgrows the length
 * cap, and both ways finish in reset_segment.
 */
#include <speaker/speech_segmenter.h>

#include <speaker/signal_processing.h>

#include <base/log.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavelin::speaker {
namespace {
constexpr std::string_view kModule = "tavelin::speaker";
constexpr float kNormalizeTarget = 0.1f;

// Clamps to the largest value on overflow. A wrapped product of two huge settings would come out
// small and give a tiny pre-roll or too little trimming.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::numeric_limits<std::uint64_t>::max();
  return r;
}

// float_json keeps the numbers short: 0.1f is written as 0.1, not as 0.10000000149011612.
base::Json bands_json(const Bands& bands) {
  base::Json arr = base::Json::array();
  for (float b : bands) arr.push_back(float_json(b));
  return arr;
}
}  // namespace

// The strings are matched to fields by position, so their order must follow the struct; a swapped
// pair still compiles and sends the wrong event.
CaptureEventNames CaptureEventNames::system() {
  return {"system",           "speech-start",         "speech-detected",        "audio-level",
          "speech-discarded", "audio-encoding-error", "manual-stop-continuous", "capture-stopped"};
}

CaptureEventNames CaptureEventNames::mic() {
  return {"mic",
          "mic-speech-start",
          "mic-speech-detected",
          "mic-audio-level",
          "mic-speech-discarded",
          "mic-audio-encoding-error",
          "mic-manual-stop",
          "mic-capture-stopped"};
}

// A hop size of 0 is raised to 1, since feed with empty chunks would never consume a sample.
SpeechSegmenter::SpeechSegmenter(const VadConfig& config, std::uint32_t sample_rate, CaptureEventNames names,
                                 EmitFn emit)
    : config_(config),
      rate_(sample_rate),
      hop_(std::max<std::uint64_t>(config.hop_size, 1)),
      names_(std::move(names)),
      emit_(std::move(emit)),
      max_segment_samples_(std::uint64_t{kMaxSegmentSecs} * sample_rate) {
  const std::uint64_t cap = saturating_mul(hop_, config.pre_speech_chunks);
  pre_roll_cap_ = static_cast<std::size_t>(std::min<std::uint64_t>(cap, std::numeric_limits<std::size_t>::max()));
  // Buffers grow as samples arrive; nothing is reserved from the settings, which may be large.
  if (hop_ <= 65536) pending_.reserve(static_cast<std::size_t>(hop_));
  // Half the lower threshold leaves room for the RMS's rounding (a few percent at most for
  // chunks up to 2^20 samples); NaN or non-positive thresholds give no quiet level.
  const float lower = std::min(config.sensitivity_rms, config.peak_threshold);
  if (hop_ <= (std::uint64_t{1} << 20) && lower > 0.0f && std::isfinite(lower)) quiet_level_ = 0.5f * lower;
}

void SpeechSegmenter::process_chunk(std::span<const float> chunk) {
  gated_.resize(chunk.size());
  apply_noise_gate_to(chunk, gated_, config_.noise_gate_threshold);
  // Either test is enough: sustained sound passes on RMS, a short burst on its peak. Both see the
  // gated samples, as do the meter and the segment.
  const bool speech = rms_above(gated_, config_.sensitivity_rms) || peak(gated_) > config_.peak_threshold;

  if (chunk_index_ % 2 == 1) {
    // Silence goes out once: the meter shows it until a band moves again, and a page woken 23
    // times a second for the same zeros costs more than the rest of listening together.
    const Bands bands = compute_visualizer_bands(gated_, rate_);
    const bool silent = std::all_of(bands.begin(), bands.end(), [](float b) { return b == 0.0f; });
    if (!silent || !silence_shown_) emit_(names_.level, bands_json(bands));
    silence_shown_ = silent;
  }
  ++chunk_index_;

  if (speech) {
    if (!in_speech_) {
      in_speech_ = true;
      speech_chunk_count_ = 0;
      // Must come before the current chunk is appended below, or the older samples would follow
      // the newer ones.
      move_pre_roll_into_speech();
      base::log::debug(kModule, "speech start", {{"capture", names_.label}});
      emit_(names_.speech_start, nullptr);
    }
    ++speech_chunk_count_;
    speech_.insert(speech_.end(), gated_.begin(), gated_.end());
    // Only silent chunks in a row end a segment; one speech chunk starts the count again.
    silence_count_ = 0;
    // A segment of exactly the cap goes on. After a flush the state is idle, so continuing speech
    // opens a new segment, with its own start event, at the next chunk.
    if (speech_.size() > max_segment_samples_) flush_at_cap();
  } else if (in_speech_) {
    ++silence_count_;
    speech_.insert(speech_.end(), gated_.begin(), gated_.end());
    if (silence_count_ >= config_.silence_chunks) end_segment_by_silence();
  } else {
    append_pre_roll(gated_);
  }
}

// Takes at most one chunk's worth and returns how many samples it used; the caller passes the rest
// again. With a hop of 1024 and nothing pending, 2500 samples go as 1024, 1024 and 452, the last
// part waiting in pending_.
std::size_t SpeechSegmenter::feed(std::span<const float> samples) {
  if (pending_.empty() && samples.size() >= hop_) {
    // A whole chunk in the caller's buffer: no copy.
    process_chunk(samples.first(static_cast<std::size_t>(hop_)));
    return static_cast<std::size_t>(hop_);
  }
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), until_chunk()));
  pending_.insert(pending_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
  if (pending_.size() >= hop_) {
    process_chunk(pending_);
    pending_.clear();
  }
  return take;
}

// Tells whether the chunk being gathered, if it stays quiet, would cause no event. Odd-numbered
// chunks may send a level, so they never qualify.
bool SpeechSegmenter::quiet_chunk_can_wait() const {
  if (quiet_level_ <= 0.0f || chunk_index_ % 2 == 1) return false;
  for (const float x : pending_)
    if (std::fabs(x) > quiet_level_) return false;
  if (!in_speech_) return true;
  // Within a segment the chunk must neither complete the closing silence nor pass the cap. With
  // silence_chunks at 45, a count of 43 can wait and 44 cannot.
  return silence_count_ + 1 < config_.silence_chunks && speech_.size() + hop_ <= max_segment_samples_;
}

// Fills free slots, then grows the storage, then overwrites the oldest. With a cap of 5 and 1 to 4
// held, adding 5, 6, 7 grows by 5, writes 6 and 7 over 1 and 2, and leaves the start at 3.
void SpeechSegmenter::append_pre_roll(std::span<const float> gated) {
  if (pre_roll_cap_ == 0) return;
  // Only the newest pre_roll_cap_ samples can stay.
  if (gated.size() > pre_roll_cap_) gated = gated.last(pre_roll_cap_);
  auto copy_in = [this](std::size_t at, std::span<const float> part) {
    // Into the ring from position `at` (below its size), wrapping once at most.
    const std::size_t first = std::min(part.size(), pre_roll_.size() - at);
    std::copy_n(part.begin(), first, pre_roll_.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(part.begin() + static_cast<std::ptrdiff_t>(first), part.end(), pre_roll_.begin());
  };
  const std::size_t stored = pre_roll_.size();
  if (pre_roll_size_ < stored) {
    // Free slots in storage already there.
    const std::size_t n = std::min(gated.size(), stored - pre_roll_size_);
    std::size_t at = pre_roll_start_ + pre_roll_size_;
    if (at >= stored) at -= stored;
    copy_in(at, gated.first(n));
    pre_roll_size_ += n;
    gated = gated.subspan(n);
  }
  if (!gated.empty() && pre_roll_.size() < pre_roll_cap_) {
    // Storage below the cap is never wrapped (start stays 0 until the buffer is full): grow it.
    const std::size_t n = std::min(gated.size(), pre_roll_cap_ - pre_roll_.size());
    pre_roll_.insert(pre_roll_.end(), gated.begin(), gated.begin() + static_cast<std::ptrdiff_t>(n));
    pre_roll_size_ += n;
    gated = gated.subspan(n);
  }
  if (!gated.empty()) {
    // Full: the newest samples replace the oldest.
    copy_in(pre_roll_start_, gated);
    pre_roll_start_ += gated.size();
    if (pre_roll_start_ >= pre_roll_.size()) pre_roll_start_ -= pre_roll_.size();
  }
}

// Copies the ring oldest first, as the part up to the storage's end and then the wrapped part. The
// storage keeps its size, and append_pre_roll refills it from slot 0.
void SpeechSegmenter::move_pre_roll_into_speech() {
  const std::size_t n = pre_roll_.size();
  const std::size_t first = std::min(pre_roll_size_, n - pre_roll_start_);
  speech_.insert(speech_.end(), pre_roll_.begin() + static_cast<std::ptrdiff_t>(pre_roll_start_),
                 pre_roll_.begin() + static_cast<std::ptrdiff_t>(pre_roll_start_ + first));
  speech_.insert(speech_.end(), pre_roll_.begin(),
                 pre_roll_.begin() + static_cast<std::ptrdiff_t>(pre_roll_size_ - first));
  pre_roll_start_ = 0;
  pre_roll_size_ = 0;
}

void SpeechSegmenter::end_segment_by_silence() {
  // Counts speech chunks only; pre-roll and silence do not help a segment reach the minimum.
  if (speech_chunk_count_ < config_.min_speech_chunks) {
    base::log::info(kModule, "speech segment discarded as too short",
                    {{"capture", names_.label}, {"speech_chunks", speech_chunk_count_}});
    emit_(names_.discarded, "Audio too short (likely background noise)");
  } else {
    // Keep 150 ms of the closing silence.
    const std::uint64_t keep = std::uint64_t{rate_} * 15 / 100;
    const std::uint64_t silent = saturating_mul(silence_count_, hop_);
    // Compared first because the unsigned subtraction would wrap. At 16000 Hz keep is 2400
    // samples, so 10 silent chunks of 1024 trim 7840.
    const std::uint64_t trim = silent > keep ? silent - keep : 0;
    if (trim < speech_.size()) speech_.resize(speech_.size() - static_cast<std::size_t>(trim));
    normalize_audio_level_in_place(speech_, kNormalizeTarget);
    auto wav = samples_to_wav_b64(rate_, speech_);
    if (wav) {
      const float secs = static_cast<float>(speech_.size()) / static_cast<float>(rate_);
      base::log::info(kModule, "speech segment emitted", {{"capture", names_.label}, {"secs", secs}});
      emit_(names_.segment_ready, base::Json(std::move(*wav)));
    } else {
      base::log::error(kModule, "Failed to encode speech to WAV");
      emit_(names_.encoding_error, "Failed to encode speech");
    }
  }
  reset_segment();
}

// The last chunk here was speech, so there is no closing silence to trim.
void SpeechSegmenter::flush_at_cap() {
  normalize_audio_level_in_place(speech_, kNormalizeTarget);
  auto wav = samples_to_wav_b64(rate_, speech_);
  if (wav) {
    base::log::info(kModule, "speech segment emitted (30s cap)", {{"capture", names_.label}});
    emit_(names_.segment_ready, base::Json(std::move(*wav)));
  }
  reset_segment();
}

// Leaves the pre-roll, pending_ and chunk_index_ alone: they belong to the stream, not to one
// segment.
void SpeechSegmenter::reset_segment() {
  speech_.clear();
  in_speech_ = false;
  silence_count_ = 0;
  speech_chunk_count_ = 0;
}

}  // namespace tavelin::speaker
