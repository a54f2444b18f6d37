#pragma once
// The consuming side of one capture: samples at the capture's rate until the capture gives up.
// Destroying the stream stops and releases the platform capture.
#include <speaker/capture_channel.h>

#include <shell/runtime.h>

#include <asio/posix/stream_descriptor.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

namespace tavelin::speaker {

// The platform half of a running capture; its destructor stops the platform stream, after which
// the producer never touches the channel again.
class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
};

class SampleStream {
 public:
  SampleStream(std::shared_ptr<CaptureChannel> channel, std::unique_ptr<CaptureDevice> device);
  ~SampleStream();
  SampleStream(const SampleStream&) = delete;
  SampleStream& operator=(const SampleStream&) = delete;

  // The capture's rate in whole hertz, read right after opening.
  std::uint32_t sample_rate() const { return channel_->sample_rate(); }
  // Why the stream ended (null while it runs).
  const char* end_reason() const { return channel_->end_reason(); }

  struct Next {
    enum Kind { samples, woken, ended } kind;
    std::size_t count = 0;  // samples copied into the caller's buffer
    bool waited = false;    // the call suspended (other tasks ran meanwhile)
  };
  // Copies ready samples into `out` once at least `want` are buffered (or the capture ended).
  // Otherwise waits for the audio thread's write that makes `want` available, or for an
  // interrupt() of the channel (`woken` when it brought no samples). `ended` once the capture
  // has given up and every sample has been read. An abort of the task ends the wait.
  // When waiting, `want_quiet` (above `want`) lets the wait go on until that many samples are
  // buffered as long as none is louder than `loud_above` (see CaptureChannel::arm_wake).
  shell::Task<Next> next(std::span<float> out, std::size_t want = 1, std::size_t want_quiet = 0,
                         float loud_above = std::numeric_limits<float>::infinity());

  // Shared with whoever must be able to wake the consumer (the stop listener).
  std::shared_ptr<CaptureChannel> channel() const { return channel_; }

 private:
  std::shared_ptr<CaptureChannel> channel_;
  std::unique_ptr<CaptureDevice> device_;
  std::optional<asio::posix::stream_descriptor> wake_;
};

}  // namespace tavelin::speaker
