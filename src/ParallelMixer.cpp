#include "ParallelMixer.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>

#include "AudioMixer.h"
#include "ofDenormals.h"

namespace {
void futexWait(std::atomic<uint32_t>& word, uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
            nullptr, 0);
}

void futexWakeOne(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
            0);
}
}  // namespace

ParallelMixer::ParallelMixer() = default;

ParallelMixer::~ParallelMixer() {
    if (helper_.joinable()) {
        quit_.store(true);
        epoch_.fetch_add(1, std::memory_order_release);
        futexWakeOne(epoch_);
        helper_.join();
    }
}

void ParallelMixer::start() {
    if (helper_.joinable() || std::thread::hardware_concurrency() < 2) {
        return;
    }
    helper_ = std::thread([this] { helperLoop(); });
#if !defined(__SANITIZE_THREAD__)  // ThreadSanitizer's allocator trips over real-time threads
    sched_param priority{};
    priority.sched_priority = 1;
    // Like the audio thread itself; without the right to it the helper runs at normal priority.
    pthread_setschedparam(helper_.native_handle(), SCHED_FIFO, &priority);
#endif
}

bool ParallelMixer::claim(uint32_t epoch, size_t count, size_t& first, size_t& last) {
    uint64_t cursor = cursor_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(cursor >> 32) != epoch) {
            return false;  // a buffer this thread is not working on
        }
        auto next = static_cast<uint32_t>(cursor);
        if (next >= count) {
            return false;
        }
        if (cursor_.compare_exchange_weak(cursor, cursor + kVoicesPerClaim,
                                          std::memory_order_acq_rel)) {
            first = next;
            last = std::min<size_t>(next + kVoicesPerClaim, count);
            return true;
        }
    }
}

void ParallelMixer::mix(const AudioScene& scene, int time, float* output, int bufferSize) {
    if (!helping() || scene.voices.size() < kMinVoicesToShare) {
        mixScene(scene, time, own_, output, bufferSize);
        return;
    }
    for (int done = 0; done < bufferSize; done += kMixChunkFrames) {
        const int frames = std::min(kMixChunkFrames, bufferSize - done);
        mixShared(scene, time, done == 0, output + 2 * done, frames);
    }
}

void ParallelMixer::mixShared(const AudioScene& scene, int time, bool newTick, float* output,
                              int frames) {
    const size_t count = scene.voices.size();
    own_.prepare(frames);
    const uint32_t epoch = epoch_.load(std::memory_order_relaxed) + 1;
    scene_.store(&scene, std::memory_order_relaxed);
    voiceCount_.store(count, std::memory_order_relaxed);
    time_.store(time, std::memory_order_relaxed);
    newTick_.store(newTick, std::memory_order_relaxed);
    frames_.store(frames, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    finishedByHelper_.store(0, std::memory_order_relaxed);
    cursor_.store(static_cast<uint64_t>(epoch) << 32, std::memory_order_release);
    epoch_.store(epoch, std::memory_order_release);
    futexWakeOne(epoch_);

    size_t first = 0, last = 0;
    while (claim(epoch, count, first, last)) {
        mixVoices(scene, first, last, time, newTick, own_, frames);
        finished_.fetch_add(static_cast<uint32_t>(last - first), std::memory_order_acq_rel);
    }
    // Only voices the helper has already taken are left: at most one claim in flight.
    while (finished_.load(std::memory_order_acquire) < count) {
        _mm_pause();
    }
    if (finishedByHelper_.load(std::memory_order_acquire) > 0) {
        for (int i = 0; i < frames; ++i) {
            own_.mono[static_cast<size_t>(i)] += helperScratch_.mono[static_cast<size_t>(i)];
        }
    }
    writeAverage(scene, own_.mono.data(), output, frames);
}

void ParallelMixer::helperLoop() {
    ofEnableDenormalFlushing();  // as on the audio thread
    uint32_t seen = epoch_.load(std::memory_order_acquire);
    for (;;) {
        uint32_t epoch = epoch_.load(std::memory_order_acquire);
        while (epoch == seen && !quit_.load()) {
            futexWait(epoch_, seen);
            epoch = epoch_.load(std::memory_order_acquire);
        }
        if (quit_.load()) {
            return;
        }
        seen = epoch;
        const AudioScene* scene = scene_.load(std::memory_order_relaxed);
        const size_t count = voiceCount_.load(std::memory_order_relaxed);
        const int time = time_.load(std::memory_order_relaxed);
        const bool newTick = newTick_.load(std::memory_order_relaxed);
        const int frames = frames_.load(std::memory_order_relaxed);
        size_t first = 0, last = 0;
        bool cleared = false;
        // A successful claim proves these values belong to the buffer still being mixed.
        while (claim(epoch, count, first, last)) {
            if (!cleared) {
                helperScratch_.prepare(frames);
                cleared = true;
            }
            mixVoices(*scene, first, last, time, newTick, helperScratch_, frames);
            auto done = static_cast<uint32_t>(last - first);
            finishedByHelper_.fetch_add(done, std::memory_order_release);
            finished_.fetch_add(done, std::memory_order_acq_rel);
        }
    }
}
