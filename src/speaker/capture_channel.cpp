#include <speaker/capture_channel.h>

#include <speaker/signal_processing.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tavelin::speaker {
namespace {
// Written with write(2): no allocation and no lock on the audio thread.
constexpr char kWarnLine[] = "Warning: Audio buffer experiencing drops - system may be overloaded\n";
constexpr char kCriticalLine[] = "Critical: Audio buffer overflow - capture stopping\n";

// Whether any |x| > level (NaN never is). One pass the compiler vectorises.
bool louder_than(std::span<const float> samples, float level) noexcept {
  float most = 0.0f;
  for (const float x : samples) {
    const float a = std::fabs(x);
    most = a > most ? a : most;
  }
  return most > level;
}

void write_stderr(const char* text, std::size_t len) noexcept {
  while (len > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    len -= static_cast<std::size_t>(n);
  }
}
}  // namespace

base::Result<std::shared_ptr<CaptureChannel>> CaptureChannel::create(std::size_t capacity) {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return base::err("Failed to create the capture wake-up descriptor: ", std::strerror(errno));
  return std::shared_ptr<CaptureChannel>(new CaptureChannel(capacity, fd));
}

CaptureChannel::CaptureChannel(std::size_t capacity, int fd) : ring_(capacity), wake_fd_(fd) {}

CaptureChannel::~CaptureChannel() { ::close(wake_fd_); }

void CaptureChannel::push(std::span<const float> samples) noexcept {
  if (stopped_.load(std::memory_order_acquire)) return;
  const std::size_t written = ring_.write(samples);
  if (written < samples.size()) {
    const std::uint32_t n = drop_count_.load(std::memory_order_relaxed) + 1;
    drop_count_.store(n, std::memory_order_relaxed);
    if (n == kWarnDrops) {
      write_stderr(kWarnLine, sizeof kWarnLine - 1);
    } else if (n >= kStopDrops) {
      // Printed once: the stopped flag keeps later callbacks out of here.
      write_stderr(kCriticalLine, sizeof kCriticalLine - 1);
      finish("the audio buffer overflowed (the capture task fell behind)");
      return;
    }
  } else {
    drop_count_.store(0, std::memory_order_relaxed);
  }
  // Samples are weighed against the level in force when they are written; when it changes, the
  // write that sees the change counts as loud, standing in for all earlier unweighed ones.
  const float loud = loud_above_.load(std::memory_order_relaxed);
  if (loud != level_seen_) {
    level_seen_ = loud;
    loud_end_ = ring_.write_position();
  } else if (loud < std::numeric_limits<float>::infinity() && louder_than(samples.first(written), loud)) {
    loud_end_ = ring_.write_position();
  }
  wake();
}

void CaptureChannel::set_sample_rate(double hz) noexcept {
  rate_.store(saturating_cast<std::uint32_t>(hz), std::memory_order_relaxed);
}

void CaptureChannel::finish(const char* reason) noexcept {
  const char* expected = nullptr;
  reason_.compare_exchange_strong(expected, reason, std::memory_order_acq_rel);
  stopped_.store(true, std::memory_order_release);
  signal_fd();
}

void CaptureChannel::release() noexcept { stopped_.store(true, std::memory_order_release); }

void CaptureChannel::wake() noexcept {
  // Pairs with the fence in arm_wake(): either the consumer sees the new samples or we see
  // that it cleared `notified_` and signal the descriptor.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const std::size_t written = ring_.write_position();
  if (written < wake_min_.load(std::memory_order_relaxed)) return;
  if (written < wake_max_.load(std::memory_order_relaxed) && loud_end_ <= loud_from_.load(std::memory_order_relaxed))
    return;
  if (!notified_.exchange(true, std::memory_order_acq_rel)) signal_fd();
}

void CaptureChannel::signal_fd() noexcept {
  const std::uint64_t one = 1;
  // A full counter (never in practice) only means the descriptor is readable already.
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void CaptureChannel::arm_wake(std::size_t min_samples, std::size_t max_samples, float loud_above) noexcept {
  const std::size_t limit = ring_.capacity() / 2;
  min_samples = std::clamp<std::size_t>(min_samples, 1, limit);
  max_samples = std::clamp<std::size_t>(max_samples, min_samples, limit);
  // The consumer is not reading while it waits: positions count from what it has read.
  const std::size_t read = ring_.read_position();
  wake_min_.store(read + min_samples, std::memory_order_relaxed);
  wake_max_.store(read + max_samples, std::memory_order_relaxed);
  // Any write since the last read that held a loud sample counts (loud_end_ > read).
  loud_from_.store(read, std::memory_order_relaxed);
  loud_above_.store(loud_above, std::memory_order_relaxed);
  notified_.store(false, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void CaptureChannel::clear_wake() noexcept {
  std::uint64_t value = 0;
  [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &value, sizeof value);
}

}  // namespace tavelin::speaker
