#include <speaker/capture_channel.h>
#include <speaker/sample_ring.h>
#include <speaker/sample_stream.h>

#include "speaker_test_support.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include <poll.h>

namespace {

using namespace tavelin::speaker;
using namespace speaker_test;

TEST(SampleRing, WrapsWithoutLosingOrOverwriting) {
  SampleRing ring(8);
  ASSERT_EQ(ring.capacity(), 8u);
  float next_in = 0, next_out = 0;
  // Writes and reads of uneven sizes walk the positions around the end many times.
  const std::size_t sizes[][2] = {{3, 2}, {5, 5}, {7, 1}, {1, 8}, {8, 8}, {2, 3}, {6, 4}};
  for (int round = 0; round < 20; ++round) {
    for (auto [w, r] : sizes) {
      std::vector<float> in(w);
      for (auto& x : in) x = next_in++;
      const std::size_t free = ring.capacity() - ring.size();
      const std::size_t wrote = ring.write(in);
      EXPECT_EQ(wrote, std::min(w, free));
      next_in -= static_cast<float>(w - wrote);  // the rest was refused
      std::vector<float> out(r);
      const std::size_t got = ring.read(out);
      for (std::size_t i = 0; i < got; ++i) EXPECT_EQ(out[i], next_out++);
    }
  }
  EXPECT_EQ(SampleRing(131072).capacity(), 131072u);
  EXPECT_EQ(SampleRing(100).capacity(), 128u);
}

TEST(SampleRing, OneProducerOneConsumerThread) {
  SampleRing ring(1024);
  constexpr int kTotal = 2'000'000;
  std::thread producer([&] {
    float v = 0;
    std::vector<float> block(97);
    int sent = 0;
    while (sent < kTotal) {
      const int n = std::min<int>(97, kTotal - sent);
      for (int i = 0; i < n; ++i) block[i] = v + static_cast<float>(i);
      std::size_t done = 0;
      while (done < static_cast<std::size_t>(n))
        done += ring.write(std::span<const float>(block).subspan(done, n - done));
      v += static_cast<float>(n);
      sent += n;
    }
  });
  std::vector<float> out(61);
  double expected = 0;
  int received = 0;
  bool in_order = true;
  while (received < kTotal) {
    const std::size_t got = ring.read(out);
    for (std::size_t i = 0; i < got; ++i) {
      // Exact up to 2^24; compare within float precision past that.
      if (std::fabs(out[i] - static_cast<float>(expected)) > 1.0f) in_order = false;
      expected += 1;
    }
    received += static_cast<int>(got);
  }
  producer.join();
  EXPECT_TRUE(in_order);
}

TEST(CaptureChannel, OverloadLinesAndGivingUp) {
  auto ch = CaptureChannel::create(16);
  ASSERT_TRUE(ch.ok());
  auto& c = **ch;
  const std::vector<float> fill(16, 0.1f), one(1, 0.2f);
  c.push(fill);  // full
  std::string early, warned, quiet, critical;
  {
    CapturedFd err(2);
    for (int i = 1; i <= 24; ++i) c.push(one);
    early = err.text();
  }
  {
    CapturedFd err(2);
    c.push(one);  // 25th
    warned = err.text();
  }
  {
    CapturedFd err(2);
    for (int i = 26; i <= 50; ++i) c.push(one);
    quiet = err.text();
  }
  EXPECT_FALSE(c.stopped());
  {
    CapturedFd err(2);
    for (int i = 51; i <= 80; ++i) c.push(one);
    critical = err.text();
  }
  EXPECT_EQ(early, "");
  EXPECT_EQ(warned, "Warning: Audio buffer experiencing drops - system may be overloaded\n");
  EXPECT_EQ(quiet, "");
  // Printed once per capture, not on every later callback.
  EXPECT_EQ(critical, "Critical: Audio buffer overflow - capture stopping\n");
  EXPECT_TRUE(c.stopped());
  ASSERT_NE(c.end_reason(), nullptr);
  // What was in the ring can still be read.
  std::vector<float> out(32);
  EXPECT_EQ(c.read(out), 16u);
}

TEST(CaptureChannel, AFullWriteResetsTheDropCount) {
  auto ch = CaptureChannel::create(16);
  ASSERT_TRUE(ch.ok());
  auto& c = **ch;
  std::vector<float> out(16);
  const std::vector<float> fill(16, 0.1f), one(1, 0.2f);
  c.push(fill);
  for (int i = 0; i < 24; ++i) c.push(one);
  EXPECT_EQ(c.drop_count(), 24u);
  c.read(out);
  c.push(one);  // fits
  EXPECT_EQ(c.drop_count(), 0u);
  c.push(fill);  // 15 of 16 fit: the first short write again
  EXPECT_EQ(c.drop_count(), 1u);
}

TEST(CaptureChannel, RateCellSaturates) {
  auto c = std::move(CaptureChannel::create()).value();
  for (auto [hz, cell] : std::vector<std::pair<double, std::uint32_t>>{
           {48000.0, 48000}, {44100.7, 44100}, {-1.0, 0}, {std::nan(""), 0}, {1e12, 4294967295u}}) {
    c->set_sample_rate(hz);
    EXPECT_EQ(c->sample_rate(), cell) << hz;
  }
}

bool signalled(CaptureChannel& c) {
  pollfd p{c.wake_fd(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(CaptureChannel, QuietSamplesMayWaitForMoreLoudOnesMayNot) {
  const std::vector<float> quiet(4, 0.01f), loud(4, -0.5f);
  struct Step {
    const char* what;
    std::vector<const std::vector<float>*> before_arming;
    bool read_first;  // the consumer reads what came before arming
    std::vector<const std::vector<float>*> after_arming;
    bool woken;
  };
  // Armed for 8 samples in the ring if one of them is loud (|x| > 0.1), else 16.
  const Step steps[] = {
      {"quiet, below the larger count", {}, false, {&quiet, &quiet, &quiet}, false},
      {"quiet, at the larger count", {}, false, {&quiet, &quiet, &quiet, &quiet}, true},
      {"loud, at the smaller count", {}, false, {&loud, &quiet}, true},
      {"loud, below the smaller count", {}, false, {&loud}, false},
      {"loud before arming, still unread", {&loud}, false, {&quiet}, true},
      {"loud before arming, already read", {&loud}, true, {&quiet, &quiet}, false},
  };
  std::vector<float> sink(64);
  for (const auto& s : steps) {
    auto channel = std::move(CaptureChannel::create(1024)).value();
    // The level in force from here on (the first write that sees it stands in as loud for what
    // came before: here, nothing).
    channel->arm_wake(1, 1, 0.1f);
    channel->push({});
    for (const auto* b : s.before_arming) channel->push(*b);
    // As after a wake-up: the descriptor cleared, then (maybe) a read, then armed again.
    channel->clear_wake();
    if (s.read_first) channel->read(sink);
    channel->arm_wake(8, 16, 0.1f);
    for (const auto* b : s.after_arming) channel->push(*b);
    EXPECT_EQ(signalled(*channel), s.woken) << s.what;
  }
  {
    // Written before any level was set, so never weighed: the first write after arming counts
    // as loud for them.
    auto channel = std::move(CaptureChannel::create(1024)).value();
    channel->push(quiet);
    channel->clear_wake();
    channel->read(sink);
    channel->push(quiet);
    channel->arm_wake(8, 16, 0.1f);
    channel->push(quiet);
    EXPECT_TRUE(signalled(*channel));
  }
  // Without a larger count the smaller one alone decides, loud or not.
  auto channel = std::move(CaptureChannel::create(1024)).value();
  channel->arm_wake(8);
  channel->push(quiet);
  EXPECT_FALSE(signalled(*channel));
  channel->push(quiet);
  EXPECT_TRUE(signalled(*channel));
}

// Runs one `next` on `io` and returns what it gave. The stream's wait belongs to the context it
// first waited on, so each test keeps one context for the stream's whole life, made before it.
SampleStream::Next run_next(asio::io_context& io, SampleStream& stream, std::span<float> out) {
  SampleStream::Next result{SampleStream::Next::woken, 0};
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result = co_await stream.next(out); }, asio::detached);
  io.restart();
  io.run();
  return result;
}

TEST(SampleStream, WaitsForTheProducerThenEndsWhenDrained) {
  asio::io_context io;
  auto channel = std::move(CaptureChannel::create()).value();
  SampleStream stream(channel, nullptr);
  std::vector<float> out(64);

  // A write from another thread wakes the waiting stream.
  std::thread producer([&] {
    std::this_thread::sleep_for(30ms);
    const std::vector<float> samples(10, 0.5f);
    channel->push(samples);
  });
  auto got = run_next(io, stream, out);
  producer.join();
  EXPECT_EQ(got.kind, SampleStream::Next::samples);
  EXPECT_EQ(got.count, 10u);

  // An interrupt (a stop request) wakes it without samples.
  std::thread stopper([&] {
    std::this_thread::sleep_for(30ms);
    channel->interrupt();
  });
  got = run_next(io, stream, out);
  stopper.join();
  EXPECT_EQ(got.kind, SampleStream::Next::woken);

  // Given up: what is left is still delivered, then the end.
  const std::vector<float> rest(5, 0.25f);
  channel->push(rest);
  channel->finish("gone");
  got = run_next(io, stream, out);
  EXPECT_EQ(got.kind, SampleStream::Next::samples);
  EXPECT_EQ(got.count, 5u);
  EXPECT_EQ(run_next(io, stream, out).kind, SampleStream::Next::ended);
  EXPECT_STREQ(stream.end_reason(), "gone");
}

TEST(SampleStream, AQuietWaitLastsUntilTheLargerCount) {
  // One stream per case: the producer writes the blocks 15 ms apart.
  auto run = [](const std::vector<std::vector<float>>& ready, const std::vector<std::vector<float>>& blocks) {
    asio::io_context io;  // before the stream, which waits on it
    auto channel = std::move(CaptureChannel::create()).value();
    SampleStream stream(channel, nullptr);
    // The level already in force, as in a running capture.
    channel->arm_wake(1, 1, 0.1f);
    channel->push({});
    for (const auto& b : ready) channel->push(b);
    std::thread producer([&] {
      for (const auto& b : blocks) {
        std::this_thread::sleep_for(15ms);
        channel->push(b);
      }
    });
    std::vector<float> out(64);
    SampleStream::Next got{SampleStream::Next::woken, 0};
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { got = co_await stream.next(out, 8, 24, 0.1f); }, asio::detached);
    io.run();
    producer.join();
    return got;
  };
  // Quiet: the first 16 do not wake it; the next 8 do, and all 24 come at once.
  auto got = run({}, {std::vector<float>(16, 0.01f), std::vector<float>(8, 0.01f)});
  EXPECT_EQ(got.kind, SampleStream::Next::samples);
  EXPECT_EQ(got.count, 24u);
  EXPECT_TRUE(got.waited);
  // A loud sample among the first 8 wakes it with those.
  std::vector<float> first(8, 0.01f);
  first[3] = 0.2f;
  got = run({}, {first, std::vector<float>(16, 0.01f)});
  EXPECT_EQ(got.count, 8u);
  EXPECT_TRUE(got.waited);
  // Already there: no wait at all.
  got = run({std::vector<float>(8, 0.0f)}, {});
  EXPECT_EQ(got.count, 8u);
  EXPECT_FALSE(got.waited);
}

TEST(SampleStream, NoWakeUpIsLostAgainstABusyProducer) {
  // The producer writes in bursts while the consumer keeps going back to sleep; every sample
  // must arrive without a timer to rescue a missed wake-up.
  asio::io_context io;  // before the stream, which waits on it
  auto channel = std::move(CaptureChannel::create()).value();
  SampleStream stream(channel, nullptr);
  constexpr std::size_t kTotal = 200'000;
  std::thread producer([&] {
    std::vector<float> block(37, 1.0f);
    for (std::size_t sent = 0; sent < kTotal; sent += block.size()) {
      while (channel->buffered() > CaptureChannel::kRingCapacity / 2) std::this_thread::yield();
      channel->push(block);
      if (sent % 3700 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::size_t received = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        std::vector<float> out(256);
        while (received < (kTotal + 36) / 37 * 37) {
          auto n = co_await stream.next(out);
          received += n.count;
        }
      },
      asio::detached);
  io.run();
  producer.join();
  EXPECT_EQ(received, (kTotal + 36) / 37 * 37);
}

TEST(SampleStream, ReleasingStopsTheProducer) {
  auto channel = std::move(CaptureChannel::create()).value();
  struct Device : CaptureDevice {
    explicit Device(bool* gone) : gone_(gone) {}
    ~Device() override { *gone_ = true; }
    bool* gone_;
  };
  bool device_gone = false;
  { SampleStream stream(channel, std::make_unique<Device>(&device_gone)); }
  EXPECT_TRUE(device_gone);
  EXPECT_TRUE(channel->stopped());
  const std::vector<float> late(4, 0.1f);
  channel->push(late);  // ignored once released
  EXPECT_EQ(channel->buffered(), 0u);
}

}  // namespace
