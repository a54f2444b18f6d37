// The noise gate's eight-lane power kernel against the single-precision power function on
// every float in [0, 1] (about 10^9 inputs; a couple of seconds on eight cores). The kernel
// relies on how the C library rounds, so this runs wherever the tests run.
#include <speaker/signal_processing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace tavelin::speaker;

TEST(GateExhaustive, EveryInputInZeroToOne) {
  if (!detail::fast_gate_available()) GTEST_SKIP() << "no eight-lane kernel on this processor";
  constexpr std::uint64_t kLast = 0x3f800000u;  // 1.0f
  constexpr std::uint64_t kBlock = 1 << 16;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::atomic<std::uint64_t> next{0}, wrong{0};
  std::atomic<std::uint32_t> first_wrong{0xffffffffu};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      std::vector<float> r(kBlock), out(kBlock);
      for (std::uint64_t start; (start = next.fetch_add(kBlock)) <= kLast;) {
        const std::size_t n = static_cast<std::size_t>(std::min(kBlock, kLast + 1 - start));
        for (std::size_t i = 0; i < n; ++i) {
          const auto bits = static_cast<std::uint32_t>(start + i);
          std::memcpy(&r[i], &bits, sizeof bits);
        }
        detail::cube_root_power(std::span<const float>(r.data(), n), out);
        for (std::size_t i = 0; i < n; ++i) {
          const float want = std::pow(r[i], 0.33333334f);
          if (std::memcmp(&want, &out[i], sizeof want) != 0) {
            ++wrong;
            std::uint32_t bits;
            std::memcpy(&bits, &r[i], sizeof bits);
            std::uint32_t seen = first_wrong.load();
            while (bits < seen && !first_wrong.compare_exchange_weak(seen, bits)) {
            }
          }
        }
      }
    });
  for (auto& t : pool) t.join();
  EXPECT_EQ(wrong.load(), 0u) << "first at bit pattern 0x" << std::hex << first_wrong.load();
}

}  // namespace
