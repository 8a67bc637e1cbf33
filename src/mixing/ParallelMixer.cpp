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
// index (32), a sum is published (33), closed (34), the audio thread took a group (35),
// epoch: the chunk's number (36-63).
namespace share {
constexpr uint64_t kGroupMask = 0xFFFF;
constexpr size_t kMaxGroups = kGroupMask - 1;
constexpr int kInFlightShift = 16;
constexpr uint64_t kInFlightMask = kGroupMask << kInFlightShift;
constexpr int kSumIndexShift = 32;
constexpr uint64_t kSumIndex = 1ull << kSumIndexShift;
constexpr uint64_t kPublished = 1ull << 33;
constexpr uint64_t kClosed = 1ull << 34;
constexpr uint64_t kJoined = 1ull << 35;
constexpr int kEpochShift = 36;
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
}  // namespace

ParallelMixer::ParallelMixer() = default;

ParallelMixer::~ParallelMixer() {
    if (helper_.joinable()) {
        quit_.store(true);
        opened_.fetch_add(1, std::memory_order_release);
        futexWakeOne(opened_);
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
    c.droppedAhead = droppedAhead_.load(std::memory_order_relaxed);
    return c;
}

namespace {
uint32_t epochOf(uint32_t seq) {
    return seq & share::kEpochMask;
}

size_t groupsOf(size_t voices) {
    return (voices + ParallelMixer::kVoicesPerClaim - 1) / ParallelMixer::kVoicesPerClaim;
}

// Takes the next group of `epoch`: the helper marks it as its group in flight, the audio
// thread marks the chunk as one it took part in.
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
        } else {
            taken |= share::kJoined;
        }
        if (word.compare_exchange_weak(seen, taken, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
            group = share::next(seen);
            return true;
        }
    }
}

// Acquire also when it fails: a helper that finds the chunk closed goes on to the next, whose
// voices the audio thread may have rendered for this one just before closing it.
bool publish(std::atomic<uint64_t>& word, uint32_t epoch, uint32_t sumIndex) {
    uint64_t seen = word.load(std::memory_order_acquire);
    for (;;) {
        if (share::epoch(seen) != epoch || (seen & share::kClosed) != 0) {
            return false;  // the audio thread went on without this group
        }
        const uint64_t published = (seen & ~(share::kInFlightMask | share::kSumIndex)) |
                                   share::kPublished |
                                   (static_cast<uint64_t>(sumIndex) << share::kSumIndexShift);
        // Release: the sum's samples are visible to the audio thread that sees it published.
        if (word.compare_exchange_weak(seen, published, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
            return true;
        }
    }
}
}  // namespace

uint64_t ParallelMixer::closeShare(Slot& slot, uint32_t epoch, int frames) {
    const std::chrono::nanoseconds limit =
        waitLimit_.count() >= 0
            ? waitLimit_
            : std::chrono::nanoseconds(static_cast<int64_t>(
                  1e9 * frames / (8.0 * static_cast<double>(stk::Stk::sampleRate()))));
    const Clock::time_point deadline = Clock::now() + limit;
    bool late = false;
    uint64_t seen = slot.share.load(std::memory_order_acquire);
    for (unsigned spins = 1;; ++spins) {
        if (share::epoch(seen) == epoch && (share::inFlight(seen) == 0 || late)) {
            // Acquire: the helper's published sum; release: its claim and reads came first.
            if (slot.share.compare_exchange_weak(seen, seen | share::kClosed,
                                                 std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
                return seen;
            }
            continue;
        }
        _mm_pause();
        if (spins % 64 == 0 && Clock::now() >= deadline) {
            late = true;
        }
        seen = slot.share.load(std::memory_order_acquire);
    }
}

void ParallelMixer::refreshStraggler() {
    if (straggler_.count != 0 &&
        dropped_.load(std::memory_order_acquire) == abandoned_.load(std::memory_order_relaxed)) {
        straggler_ = Straggler{};  // the helper has let go of its voices and the scene
    }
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

const AudioScene* ParallelMixer::sceneInUse(size_t index) const {
    if (index == kRing) {
        return straggler_.scene;
    }
    // A begun chunk not yet played, by its place in the ring.
    for (uint32_t seq = played_; seq != opened_.load(std::memory_order_relaxed); ++seq) {
        if (seq % kRing == index) {
            return slots_[index].scene.load(std::memory_order_relaxed);
        }
    }
    return nullptr;
}

uint32_t ParallelMixer::open(const AudioScene& scene, int time, bool newTick, int frames) {
    const uint32_t seq = opened_.load(std::memory_order_relaxed);
    Slot& slot = slotOf(seq);
    slot.scene.store(&scene, std::memory_order_release);
    slot.voices.store(scene.voices.size(), std::memory_order_release);
    slot.time.store(time, std::memory_order_release);
    slot.newTick.store(newTick, std::memory_order_release);
    slot.frames.store(frames, std::memory_order_release);
    slot.share.store(static_cast<uint64_t>(epochOf(seq)) << share::kEpochShift,
                     std::memory_order_release);
    opened_.store(seq + 1, std::memory_order_release);
    futexWakeOne(opened_);
    sharedChunks_.fetch_add(1, std::memory_order_relaxed);
    return seq;
}

void ParallelMixer::finish(uint32_t seq, float* output) {
    Slot& slot = slotOf(seq);
    const AudioScene& scene = *slot.scene.load(std::memory_order_relaxed);
    const int time = slot.time.load(std::memory_order_relaxed);
    const bool newTick = slot.newTick.load(std::memory_order_relaxed);
    const int frames = slot.frames.load(std::memory_order_relaxed);
    const size_t count = scene.voices.size();
    own_.prepare(frames);
    size_t group = 0;
    while (claim(slot.share, epochOf(seq), groupsOf(count), false, group)) {
        const size_t first = group * kVoicesPerClaim;
        renderOwn(scene, first, std::min<size_t>(first + kVoicesPerClaim, count), time, newTick,
                  frames);
    }
    const uint64_t closed = closeShare(slot, epochOf(seq), frames);
    noteStraggler(closed, scene);
    played_ = seq + 1;
    if ((closed & share::kPublished) != 0) {
        const float* helped = slot.helperSums[share::sumIndex(closed)].mono.data();
        for (int i = 0; i < frames; ++i) {
            own_.mono[static_cast<size_t>(i)] += helped[i];
        }
    }
    writeAverage(scene, own_.mono.data(), output, frames);
}

void ParallelMixer::dropBegun() {
    for (uint32_t seq = played_; seq != opened_.load(std::memory_order_relaxed); ++seq) {
        Slot& slot = slotOf(seq);
        const uint64_t closed =
            closeShare(slot, epochOf(seq), slot.frames.load(std::memory_order_relaxed));
        noteStraggler(closed, *slot.scene.load(std::memory_order_relaxed));
        droppedAhead_.fetch_add(1, std::memory_order_relaxed);
    }
    played_ = opened_.load(std::memory_order_relaxed);
}

void ParallelMixer::mix(const AudioScene& scene, int time, float* output, int bufferSize) {
    dropBegun();
    refreshStraggler();
    const size_t count = scene.voices.size();
    if (!helping() || count < kMinVoicesToShare || groupsOf(count) > share::kMaxGroups) {
        if (straggler_.count == 0) {
            mixScene(scene, time, own_, output, bufferSize);
        } else {
            mixAlone(scene, time, output, bufferSize);
        }
        return;
    }
    for (int done = 0; done < bufferSize; done += kMixChunkFrames) {
        const int frames = std::min(kMixChunkFrames, bufferSize - done);
        finish(open(scene, time, done == 0, frames), output + 2 * done);
    }
}

bool ParallelMixer::mixBegun(int time, float* output, int bufferSize) {
    if (played_ == opened_.load(std::memory_order_relaxed)) {
        return false;
    }
    Slot& slot = slotOf(played_);
    if (slot.time.load(std::memory_order_relaxed) != time ||
        slot.frames.load(std::memory_order_relaxed) != bufferSize) {
        dropBegun();
        return false;
    }
    const uint64_t seen = slot.share.load(std::memory_order_acquire);
    if (share::next(seen) >= groupsOf(slot.voices.load(std::memory_order_relaxed)) &&
        share::inFlight(seen) == 0) {
        readyAhead_.fetch_add(1, std::memory_order_relaxed);
    }
    finish(played_, output);
    return true;
}

bool ParallelMixer::beginAhead(const AudioScene& scene, int time, int bufferSize, int timeWrap) {
    uint32_t begun = opened_.load(std::memory_order_relaxed) - played_;
    if (begun > 0 && bufferSize != begunFrames_) {
        dropBegun();
        begun = 0;
    }
    const size_t count = scene.voices.size();
    if (!helping() || count < kMinVoicesToShare || groupsOf(count) > share::kMaxGroups ||
        bufferSize <= 0 || bufferSize > kMixChunkFrames || timeWrap <= 0) {
        return begun > 0;
    }
    for (; begun < ahead_; ++begun) {
        const int next = begun == 0 ? time : (lastBegunTime_ + 1) % timeWrap;
        open(scene, next, true, bufferSize);
        lastBegunTime_ = next;
        begunFrames_ = bufferSize;
        startedAhead_.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

void ParallelMixer::mixAlone(const AudioScene& scene, int time, float* output, int bufferSize) {
    for (int done = 0; done < bufferSize; done += kMixChunkFrames) {
        const int frames = std::min(kMixChunkFrames, bufferSize - done);
        own_.prepare(frames);
        renderOwn(scene, 0, scene.voices.size(), time, done == 0, frames);
        writeAverage(scene, own_.mono.data(), output + 2 * done, frames);
    }
}

void ParallelMixer::helperLoop() {
    ofMarkAudioThread();
    helperTid_.store(gettid(), std::memory_order_relaxed);
    // Before the start is let go, which may then make this thread real-time. Without that
    // it works ahead of the callbacks: long slices, and no taking the core from the stream's
    // thread when that one wakes it.
    ofRequestBackgroundSlices();
    helperMarked_.store(true, std::memory_order_release);
    ofEnableDenormalFlushing();  // as on the audio thread
    uint32_t seq = opened_.load(std::memory_order_acquire);
    for (;;) {
        while (opened_.load(std::memory_order_acquire) == seq && !quit_.load()) {
            futexWait(opened_, seq);
        }
        if (quit_.load()) {
            return;
        }
        helpWith(seq);
        ++seq;
    }
}

void ParallelMixer::helpWith(uint32_t seq) {
    Slot& slot = slotOf(seq);
    const uint32_t epoch = epochOf(seq);
    const AudioScene* scene = slot.scene.load(std::memory_order_acquire);
    const size_t count = slot.voices.load(std::memory_order_acquire);
    const int time = slot.time.load(std::memory_order_acquire);
    const bool newTick = slot.newTick.load(std::memory_order_acquire);
    const int frames = slot.frames.load(std::memory_order_acquire);
    const size_t groups = groupsOf(count);
    int published = -1;  // which sum holds the groups published so far
    size_t group = 0;
    // A successful claim proves these values belong to chunk `seq`, still open.
    while (claim(slot.share, epoch, groups, true, group)) {
        const size_t first = group * kVoicesPerClaim;
        const size_t last = std::min<size_t>(first + kVoicesPerClaim, count);
        if (claimHook_) {
            claimHook_(first, last);
        }
        // The sum the audio thread may read stays untouched: add to a copy in the other.
        const uint32_t into = published == 0 ? 1 : 0;
        MixScratch& sum = slot.helperSums[into];
        sum.prepare(frames);
        if (published >= 0) {
            const auto& before = slot.helperSums[static_cast<size_t>(published)].mono;
            std::copy(before.begin(), before.begin() + frames, sum.mono.begin());
        }
        mixVoices(*scene, first, last, time, newTick, sum, frames);
        if (!publish(slot.share, epoch, into)) {
            dropped_.fetch_add(1, std::memory_order_release);  // done with the voices
            return;
        }
        published = static_cast<int>(into);
    }
    // Every group is taken. Where the audio thread took some, it may still be rendering them:
    // the next chunk's same voices wait until it has closed this one.
    for (unsigned spins = 1;; ++spins) {
        const uint64_t seen = slot.share.load(std::memory_order_acquire);
        if (share::epoch(seen) != epoch || (seen & share::kClosed) != 0 ||
            (seen & share::kJoined) == 0 || quit_.load(std::memory_order_relaxed)) {
            return;
        }
        if (spins < 256) {
            _mm_pause();
        } else {
            std::this_thread::yield();
        }
    }
}
