// The shared state word (share_) holds, for the chunk being mixed: its epoch, the next group
// to take, the group the helper is rendering (if any), which of the helper's two sums holds
// every group it has finished, and whether the audio thread has closed the chunk. Taking a
// group, publishing a finished one and closing are all compare-and-swaps on that one word, so
// they happen in one order both threads agree on: a group is either published before the
// close (and mixed in) or found abandoned by the helper, which then drops its sum.
#include "ParallelMixer.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>

#include "AudioMixer.h"
#include "TreeVoice.h"
#include "ofAudioPriority.h"
#include "ofDenormals.h"
#include "ofRtkit.h"

namespace {
void futexWait(std::atomic<uint32_t>& word, uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
            nullptr, 0);
}

void futexWakeOne(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
            0);
}

// The state word: next group (bits 0-15), helper's group + 1 or 0 (16-31), published sum
// index (32), a sum is published (33), closed (34), epoch (35-63).
namespace share {
constexpr uint64_t kGroupMask = 0xFFFF;
constexpr size_t kMaxGroups = kGroupMask - 1;
constexpr int kInFlightShift = 16;
constexpr uint64_t kInFlightMask = kGroupMask << kInFlightShift;
constexpr int kSumIndexShift = 32;
constexpr uint64_t kSumIndex = 1ull << kSumIndexShift;
constexpr uint64_t kPublished = 1ull << 33;
constexpr uint64_t kClosed = 1ull << 34;
constexpr int kEpochShift = 35;
constexpr uint32_t kEpochMask = (1u << (64 - kEpochShift)) - 1;

uint32_t epoch(uint64_t word) {
    return static_cast<uint32_t>(word >> kEpochShift);
}
size_t next(uint64_t word) {
    return static_cast<size_t>(word & kGroupMask);
}
size_t inFlight(uint64_t word) {
    return static_cast<size_t>((word & kInFlightMask) >> kInFlightShift);
}
uint32_t sumIndex(uint64_t word) {
    return static_cast<uint32_t>((word & kSumIndex) >> kSumIndexShift);
}
}  // namespace share

using Clock = std::chrono::steady_clock;

size_t groupsOf(const AudioScene& scene) {
    return (scene.voices.size() + ParallelMixer::kVoicesPerClaim - 1) /
           ParallelMixer::kVoicesPerClaim;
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
    // Marked before start returns, so that a later step-down of the other threads spares it.
    while (!helperMarked_.load(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
#if !defined(__SANITIZE_THREAD__)  // ThreadSanitizer's allocator trips over real-time threads
    sched_param priority{};
    priority.sched_priority = 1;
    // Like the audio thread itself; without the right to it the helper runs at normal priority.
    helperRealtime_ = pthread_setschedparam(helper_.native_handle(), SCHED_FIFO, &priority) == 0 ||
                      ofRequestRealtimeFromRtkit(helperTid_.load(), 1);
#endif
}

ParallelMixer::Counts ParallelMixer::counts() const {
    Counts c;
    c.sharedChunks = sharedChunks_.load(std::memory_order_relaxed);
    c.abandonedGroups = abandoned_.load(std::memory_order_relaxed);
    c.skippedVoices = skipped_.load(std::memory_order_relaxed);
    c.startedAhead = startedAhead_.load(std::memory_order_relaxed);
    c.readyAhead = readyAhead_.load(std::memory_order_relaxed);
    return c;
}

namespace {
// Takes the next group of `epoch`; the helper also marks it as its group in flight.
bool claim(std::atomic<uint64_t>& word, uint32_t epoch, size_t groups, bool helper, size_t& group) {
    uint64_t seen = word.load(std::memory_order_acquire);
    for (;;) {
        if (share::epoch(seen) != epoch || (seen & share::kClosed) != 0 ||
            share::next(seen) >= groups) {
            return false;
        }
        uint64_t taken = seen + 1;
        if (helper) {
            taken = (taken & ~share::kInFlightMask) |
                    (static_cast<uint64_t>(share::next(seen) + 1) << share::kInFlightShift);
        }
        if (word.compare_exchange_weak(seen, taken, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
            group = share::next(seen);
            return true;
        }
    }
}
}  // namespace

bool ParallelMixer::claimForHelper(uint32_t epoch, size_t groups, size_t& group) {
    return claim(share_, epoch, groups, true, group);
}

bool ParallelMixer::publishForHelper(uint32_t epoch, uint32_t sumIndex) {
    uint64_t seen = share_.load(std::memory_order_relaxed);
    for (;;) {
        if (share::epoch(seen) != epoch || (seen & share::kClosed) != 0) {
            return false;  // the audio thread went on without this group
        }
        const uint64_t published = (seen & ~(share::kInFlightMask | share::kSumIndex)) |
                                   share::kPublished |
                                   (static_cast<uint64_t>(sumIndex) << share::kSumIndexShift);
        // Release: the sum's samples are visible to the audio thread that sees it published.
        if (share_.compare_exchange_weak(seen, published, std::memory_order_acq_rel,
                                         std::memory_order_relaxed)) {
            return true;
        }
    }
}

uint64_t ParallelMixer::closeShare(uint32_t epoch, int frames) {
    const std::chrono::nanoseconds limit =
        waitLimit_.count() >= 0
            ? waitLimit_
            : std::chrono::nanoseconds(static_cast<int64_t>(
                  1e9 * frames / (8.0 * static_cast<double>(stk::Stk::sampleRate()))));
    const Clock::time_point deadline = Clock::now() + limit;
    bool late = false;
    uint64_t seen = share_.load(std::memory_order_acquire);
    for (unsigned spins = 1;; ++spins) {
        if (share::epoch(seen) == epoch && (share::inFlight(seen) == 0 || late)) {
            // Acquire: the helper's published sum; release: its claim and reads came first.
            if (share_.compare_exchange_weak(seen, seen | share::kClosed, std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
                return seen;
            }
            continue;
        }
        _mm_pause();
        if (spins % 64 == 0 && Clock::now() >= deadline) {
            late = true;
        }
        seen = share_.load(std::memory_order_acquire);
    }
}

void ParallelMixer::refreshStraggler() {
    if (straggler_.count != 0 &&
        dropped_.load(std::memory_order_acquire) == abandoned_.load(std::memory_order_relaxed)) {
        straggler_ = Straggler{};  // the helper has let go of its voices and the scene
    }
}

void ParallelMixer::renderOwn(const AudioScene& scene, size_t first, size_t last, int time,
                              bool newTick, int frames) {
    refreshStraggler();
    if (straggler_.count == 0) {
        mixVoices(scene, first, last, time, newTick, own_, frames);
        return;
    }
    const auto held = straggler_.voices.begin(), heldEnd = held + straggler_.count;
    size_t run = first;
    for (size_t v = first; v < last; ++v) {
        if (std::find(held, heldEnd, scene.voices[v].voice) != heldEnd) {
            mixVoices(scene, run, v, time, newTick, own_, frames);
            run = v + 1;
            skipped_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    mixVoices(scene, run, last, time, newTick, own_, frames);
}

void ParallelMixer::mix(const AudioScene& scene, int time, float* output, int bufferSize) {
    if (started_.scene != nullptr) {
        if (started_.scene == &scene && started_.time == time && started_.frames == bufferSize) {
            const uint32_t epoch = started_.epoch;
            started_ = Started{};
            const uint64_t seen = share_.load(std::memory_order_acquire);
            if (share::next(seen) >= groupsOf(scene) && share::inFlight(seen) == 0) {
                readyAhead_.fetch_add(1, std::memory_order_relaxed);
            }
            finishShare(scene, epoch, time, true, output, bufferSize);
            return;
        }
        dropStarted();
    }
    refreshStraggler();
    const size_t count = scene.voices.size();
    const size_t groups = groupsOf(scene);
    if (!helping() || count < kMinVoicesToShare || groups > share::kMaxGroups) {
        if (straggler_.count == 0) {
            mixScene(scene, time, own_, output, bufferSize);
        } else {
            mixAlone(scene, time, output, bufferSize);
        }
        return;
    }
    for (int done = 0; done < bufferSize; done += kMixChunkFrames) {
        const int frames = std::min(kMixChunkFrames, bufferSize - done);
        mixShared(scene, time, done == 0, output + 2 * done, frames);
    }
}

bool ParallelMixer::startNext(const AudioScene& scene, int time, int bufferSize) {
    if (started_.scene != nullptr) {
        dropStarted();
    }
    const size_t count = scene.voices.size();
    if (!helping() || count < kMinVoicesToShare || groupsOf(scene) > share::kMaxGroups ||
        bufferSize <= 0 || bufferSize > kMixChunkFrames) {
        return false;
    }
    started_ = Started{&scene, time, bufferSize, openShare(scene, time, true, bufferSize)};
    startedAhead_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void ParallelMixer::dropStarted() {
    const Started dropped = started_;
    started_ = Started{};
    noteStraggler(closeShare(dropped.epoch, dropped.frames), *dropped.scene);
}

void ParallelMixer::mixAlone(const AudioScene& scene, int time, float* output, int bufferSize) {
    for (int done = 0; done < bufferSize; done += kMixChunkFrames) {
        const int frames = std::min(kMixChunkFrames, bufferSize - done);
        own_.prepare(frames);
        renderOwn(scene, 0, scene.voices.size(), time, done == 0, frames);
        writeAverage(scene, own_.mono.data(), output + 2 * done, frames);
    }
}

void ParallelMixer::mixShared(const AudioScene& scene, int time, bool newTick, float* output,
                              int frames) {
    finishShare(scene, openShare(scene, time, newTick, frames), time, newTick, output, frames);
}

uint32_t ParallelMixer::openShare(const AudioScene& scene, int time, bool newTick, int frames) {
    lastEpoch_ = (lastEpoch_ + 1) & share::kEpochMask;
    const uint32_t epoch = lastEpoch_;
    scene_.store(&scene, std::memory_order_relaxed);
    voiceCount_.store(scene.voices.size(), std::memory_order_relaxed);
    time_.store(time, std::memory_order_relaxed);
    newTick_.store(newTick, std::memory_order_relaxed);
    frames_.store(frames, std::memory_order_relaxed);
    share_.store(static_cast<uint64_t>(epoch) << share::kEpochShift, std::memory_order_release);
    epoch_.store(epoch, std::memory_order_release);
    futexWakeOne(epoch_);
    sharedChunks_.fetch_add(1, std::memory_order_relaxed);
    return epoch;
}

void ParallelMixer::finishShare(const AudioScene& scene, uint32_t epoch, int time, bool newTick,
                                float* output, int frames) {
    const size_t count = scene.voices.size();
    own_.prepare(frames);
    size_t group = 0;
    while (claim(share_, epoch, groupsOf(scene), false, group)) {
        const size_t first = group * kVoicesPerClaim;
        renderOwn(scene, first, std::min<size_t>(first + kVoicesPerClaim, count), time, newTick,
                  frames);
    }
    const uint64_t closed = closeShare(epoch, frames);
    noteStraggler(closed, scene);
    if ((closed & share::kPublished) != 0) {
        const float* helped = helperSums_[share::sumIndex(closed)].mono.data();
        for (int i = 0; i < frames; ++i) {
            own_.mono[static_cast<size_t>(i)] += helped[i];
        }
    }
    writeAverage(scene, own_.mono.data(), output, frames);
}

void ParallelMixer::noteStraggler(uint64_t closed, const AudioScene& scene) {
    if (share::inFlight(closed) == 0) {
        return;
    }
    // The helper holds these voices until it finds the chunk closed; keep off them.
    const size_t first = (share::inFlight(closed) - 1) * kVoicesPerClaim;
    const size_t last = std::min<size_t>(first + kVoicesPerClaim, scene.voices.size());
    straggler_.scene = &scene;
    straggler_.count = last - first;
    for (size_t v = first; v < last; ++v) {
        straggler_.voices[v - first] = scene.voices[v].voice;
    }
    abandoned_.fetch_add(1, std::memory_order_relaxed);
}

void ParallelMixer::helperLoop() {
    ofMarkAudioThread();
    helperTid_.store(gettid(), std::memory_order_relaxed);
    // Before the start is let go, which may then make this thread real-time.
    ofRequestLongSlices();
    helperMarked_.store(true, std::memory_order_release);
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
        const size_t groups = (count + kVoicesPerClaim - 1) / kVoicesPerClaim;
        int published = -1;  // which sum holds the groups published so far
        size_t group = 0;
        // A successful claim proves these values belong to the chunk still being mixed.
        while (claimForHelper(epoch, groups, group)) {
            const size_t first = group * kVoicesPerClaim;
            const size_t last = std::min<size_t>(first + kVoicesPerClaim, count);
            if (claimHook_) {
                claimHook_(first, last);
            }
            // The sum the audio thread may read stays untouched: add to a copy in the other.
            const uint32_t into = published == 0 ? 1 : 0;
            MixScratch& sum = helperSums_[into];
            sum.prepare(frames);
            if (published >= 0) {
                const auto& before = helperSums_[static_cast<size_t>(published)].mono;
                std::copy(before.begin(), before.begin() + frames, sum.mono.begin());
            }
            mixVoices(*scene, first, last, time, newTick, sum, frames);
            if (!publishForHelper(epoch, into)) {
                dropped_.fetch_add(1, std::memory_order_release);  // done with the voices
                break;
            }
            published = static_cast<int>(into);
        }
    }
}
