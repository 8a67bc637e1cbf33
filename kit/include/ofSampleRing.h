// A ring of float samples between one writing thread (the audio thread) and one reading thread:
// neither waits, locks or allocates; the storage is allocated once, by the constructor.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

class ofSampleRing {
public:
    // Room for at least minCapacity samples (rounded up to a power of two).
    explicit ofSampleRing(size_t minCapacity);

    // Writer: copies all n samples, or none when there is no room for all of them.
    bool push(const float* samples, size_t n) noexcept;
    // Reader: moves up to max samples into out, oldest first; returns how many.
    size_t pop(float* out, size_t max) noexcept;

    size_t capacity() const { return mask_ + 1; }
    // Samples waiting; exact for the reader, a lower bound for the writer's room.
    size_t size() const noexcept;

private:
    std::unique_ptr<float[]> samples_;
    size_t mask_;
    // Running counts of samples written and read; their difference is what waits. Apart, so
    // the two threads do not share a cache line.
    alignas(64) std::atomic<size_t> written_{0};
    alignas(64) std::atomic<size_t> read_{0};
};
