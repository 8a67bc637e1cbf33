/*
 * Passes float samples from one writing thread to one reading thread without a lock. push advances
 * written_ and pop advances read_; both are running totals, so their difference is the fill level
 * and masking a total gives its slot.
 */
#include "ofSampleRing.h"

#include <algorithm>

namespace {

size_t powerOfTwoAtLeast(size_t n) {
    size_t capacity = 1;
    while (capacity < n) {
        capacity <<= 1;
    }
    return capacity;
}

}  // namespace

// A request for 1000 gives 1024 slots and mask 1023; a request for 0 is raised to 1.
ofSampleRing::ofSampleRing(size_t minCapacity)
    : samples_(new float[powerOfTwoAtLeast(std::max<size_t>(minCapacity, 1))]()),
      mask_(powerOfTwoAtLeast(std::max<size_t>(minCapacity, 1)) - 1) {}

bool ofSampleRing::push(const float* samples, size_t n) noexcept {
    const size_t written = written_.load(std::memory_order_relaxed);
    // Acquire: the reader is done with the slots it has released.
    const size_t read = read_.load(std::memory_order_acquire);
    // All or nothing: a block that doesn't fit is refused whole.
    if (n > capacity() - (written - read)) {
        return false;
    }
    const size_t start = written & mask_;
    // With 8 slots, start 6 and n 5, two samples fill slots 6 and 7 and three go to slots 0 to 2.
    const size_t first = std::min(n, capacity() - start);
    std::copy_n(samples, first, samples_.get() + start);
    std::copy_n(samples + first, n - first, samples_.get());
    // Release: the samples are in place before the reader sees the new count.
    written_.store(written + n, std::memory_order_release);
    return true;
}

size_t ofSampleRing::pop(float* out, size_t max) noexcept {
    const size_t read = read_.load(std::memory_order_relaxed);
    const size_t written = written_.load(std::memory_order_acquire);
    const size_t n = std::min(max, written - read);
    const size_t start = read & mask_;
    const size_t first = std::min(n, capacity() - start);
    std::copy_n(samples_.get() + start, first, out);
    std::copy_n(samples_.get(), n - first, out + first);
    read_.store(read + n, std::memory_order_release);
    return n;
}

size_t ofSampleRing::size() const noexcept {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}
