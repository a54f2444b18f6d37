#include <speaker/sample_stream.h>

#include <asio/this_coro.hpp>

#include <algorithm>
#include <asio/use_awaitable.hpp>

#include <system_error>

#include <unistd.h>

namespace tavelin::speaker {

SampleStream::SampleStream(std::shared_ptr<CaptureChannel> channel, std::unique_ptr<CaptureDevice> device)
    : channel_(std::move(channel)), device_(std::move(device)) {}

SampleStream::~SampleStream() {
  // Reverse order of creation: stop reading, close our descriptor, stop the platform stream,
  // then let the channel go once the producer can no longer reach it.
  channel_->release();
  wake_.reset();
  device_.reset();
  channel_.reset();
}

shell::Task<SampleStream::Next> SampleStream::next(std::span<float> out, std::size_t want, std::size_t want_quiet,
                                                   float loud_above) {
  const std::size_t most = std::min(out.size(), CaptureChannel::kRingCapacity / 2);
  want = std::clamp<std::size_t>(want, 1, most);
  want_quiet = std::clamp<std::size_t>(want_quiet, want, most);
  for (;;) {
    if (channel_->buffered() >= want)
      if (std::size_t n = channel_->read(out)) co_return Next{Next::samples, n};
    if (channel_->stopped()) {
      // A last look: samples may have landed between the read and the flag.
      if (std::size_t n = channel_->read(out)) co_return Next{Next::samples, n};
      co_return Next{Next::ended, 0};
    }
    channel_->arm_wake(want, want_quiet, loud_above);
    if (channel_->buffered() >= want)
      if (std::size_t n = channel_->read(out)) co_return Next{Next::samples, n};
    if (channel_->stopped()) continue;
    if (!wake_) {
      const int fd = ::dup(channel_->wake_fd());
      if (fd < 0) throw std::system_error(errno, std::generic_category(), "dup of the capture wake-up descriptor");
      wake_.emplace(co_await asio::this_coro::executor, fd);
    }
    // One wait on one descriptor: the audio thread's writes and interrupt() both signal it, so
    // no timer is needed to notice a stop while the source is silent.
    co_await wake_->async_wait(asio::posix::stream_descriptor::wait_read, asio::use_awaitable);
    channel_->clear_wake();
    // Woken early (an interrupt): hand over what there is, so nothing that came before a stop
    // is left behind.
    if (std::size_t n = channel_->read(out)) co_return Next{Next::samples, n, true};
    if (!channel_->stopped()) co_return Next{Next::woken, 0, true};
  }
}

}  // namespace tavelin::speaker
