#pragma once
// What one running capture shares between the audio thread (producer) and its capture task
// (consumer): the sample ring, a wake-up file descriptor, the sample-rate cell, the overflow
// counter and the stopped flag. The producer side never allocates, locks or waits.
#include <speaker/sample_ring.h>

#include <base/result.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

namespace tavelin::speaker {

class CaptureChannel {
 public:
  static constexpr std::size_t kRingCapacity = 131072;
  // Consecutive short writes after which the warning line is printed once.
  static constexpr std::uint32_t kWarnDrops = 25;
  // Consecutive short writes after which the capture gives up.
  static constexpr std::uint32_t kStopDrops = 51;

  static base::Result<std::shared_ptr<CaptureChannel>> create(std::size_t capacity = kRingCapacity);
  ~CaptureChannel();
  CaptureChannel(const CaptureChannel&) = delete;
  CaptureChannel& operator=(const CaptureChannel&) = delete;

  // --- producer (audio thread) ---
  // Copies what fits into the ring and wakes the consumer. After 51 consecutive short writes the
  // capture stops: the consumer drains what is left and the stream ends.
  void push(std::span<const float> samples) noexcept;
  // The platform rate (Hz), saturated into the cell.
  void set_sample_rate(double hz) noexcept;
  // The platform stream ended (device removed, server gone). `reason` must be a string literal.
  void finish(const char* reason) noexcept;

  // --- consumer (capture task) ---
  std::size_t read(std::span<float> out) noexcept { return ring_.read(out); }
  std::size_t buffered() const noexcept { return ring_.size(); }
  bool stopped() const noexcept { return stopped_.load(std::memory_order_acquire); }
  // Why the capture ended (null while it runs or when the consumer released it).
  const char* end_reason() const noexcept { return reason_.load(std::memory_order_acquire); }
  std::uint32_t sample_rate() const noexcept { return rate_.load(std::memory_order_relaxed); }
  // Before waiting: the next write that leaves at least `min_samples` in the ring signals the
  // descriptor again (the consumer has no use for fewer: it works in whole chunks). With
  // `max_samples` above that, a write that leaves fewer than `max_samples` signals only if one
  // of the samples in the ring is louder than `loud_above` (|x| > loud_above): the consumer can
  // leave a chunk of quiet samples for later, not one that might need an answer at once.
  void arm_wake(std::size_t min_samples = 1, std::size_t max_samples = 0,
                float loud_above = std::numeric_limits<float>::infinity()) noexcept;
  // Clears the descriptor's readiness after a wake-up.
  void clear_wake() noexcept;
  int wake_fd() const noexcept { return wake_fd_; }
  // The consumer is done: the producer stops writing.
  void release() noexcept;
  // Any thread: wakes a waiting consumer without samples (a stop request, say).
  void interrupt() noexcept { signal_fd(); }

  std::uint32_t drop_count() const noexcept { return drop_count_.load(std::memory_order_relaxed); }

 private:
  CaptureChannel(std::size_t capacity, int fd);
  void wake() noexcept;
  void signal_fd() noexcept;

  SampleRing ring_;
  int wake_fd_;
  std::atomic<std::uint32_t> rate_{0};
  std::atomic<std::uint32_t> drop_count_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> notified_{false};
  // Wake-up positions (samples written in all): at least wake_min_, and wake_max_ unless a
  // sample at or after loud_from_ was louder than loud_above_.
  std::atomic<std::size_t> wake_min_{1};
  std::atomic<std::size_t> wake_max_{1};
  std::atomic<std::size_t> loud_from_{0};
  std::atomic<float> loud_above_{std::numeric_limits<float>::infinity()};
  // Producer only: the write position just after the last write that held a loud sample, and
  // the level that writes were last weighed against.
  std::size_t loud_end_ = 0;
  float level_seen_ = std::numeric_limits<float>::infinity();
  std::atomic<const char*> reason_{nullptr};
};

}  // namespace tavelin::speaker
