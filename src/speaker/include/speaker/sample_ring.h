#pragma once
// Lock-free single-producer single-consumer ring of float samples. The producer alone moves the
// write position and the consumer alone the read position; writing never blocks and never
// overwrites unread samples.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace tavelin::speaker {

class SampleRing {
 public:
  // `capacity` is rounded up to a power of two.
  explicit SampleRing(std::size_t capacity) {
    std::size_t c = 1;
    while (c < capacity) c <<= 1;
    capacity_ = c;
    mask_ = c - 1;
    data_ = std::make_unique<float[]>(c);
  }
  SampleRing(const SampleRing&) = delete;
  SampleRing& operator=(const SampleRing&) = delete;

  std::size_t capacity() const { return capacity_; }

  // Producer: writes as many samples as fit, from the front of `in`; returns how many.
  std::size_t write(std::span<const float> in) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = std::min(in.size(), capacity_ - (tail - head));
    copy_in(tail, in.first(n));
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }
  // Producer: how many samples it has written in all.
  std::size_t write_position() const noexcept { return tail_.load(std::memory_order_relaxed); }

  // Consumer: takes up to out.size() of the oldest samples; returns how many.
  std::size_t read(std::span<float> out) noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t n = std::min(out.size(), tail - head);
    copy_out(head, out.first(n));
    head_.store(head + n, std::memory_order_release);
    return n;
  }

  // Consumer: how many samples it has read in all (the stream position of the next one).
  std::size_t read_position() const noexcept { return head_.load(std::memory_order_relaxed); }

  // Either side: samples written and not yet read (a snapshot).
  std::size_t size() const noexcept {
    return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
  }

 private:
  void copy_in(std::size_t pos, std::span<const float> in) noexcept {
    if (in.empty()) return;
    const std::size_t at = pos & mask_;
    const std::size_t first = std::min(in.size(), capacity_ - at);
    std::memcpy(data_.get() + at, in.data(), first * sizeof(float));
    std::memcpy(data_.get(), in.data() + first, (in.size() - first) * sizeof(float));
  }
  void copy_out(std::size_t pos, std::span<float> out) const noexcept {
    if (out.empty()) return;
    const std::size_t at = pos & mask_;
    const std::size_t first = std::min(out.size(), capacity_ - at);
    std::memcpy(out.data(), data_.get() + at, first * sizeof(float));
    std::memcpy(out.data() + first, data_.get(), (out.size() - first) * sizeof(float));
  }

  // Positions count up without wrapping (64-bit); the index is position & mask_.
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::size_t capacity_ = 0;
  std::size_t mask_ = 0;
  std::unique_ptr<float[]> data_;
};

}  // namespace tavelin::speaker
