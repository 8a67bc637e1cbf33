#include "ChunkShare.h"

#include <thread>

#include "ofThreadWake.h"

namespace {
// The word: next group (bits 0-15), the helper's group + 1 or 0 (16-31), published sum index
// (32), a sum is published (33), closed (34), the audio thread took a group (35), epoch: the
// chunk's number (36-63).
constexpr uint64_t kGroupMask = 0xFFFF;
constexpr int kInFlightShift = 16;
constexpr uint64_t kInFlightMask = kGroupMask << kInFlightShift;
constexpr int kSumIndexShift = 32;
constexpr uint64_t kSumIndex = 1ull << kSumIndexShift;
constexpr uint64_t kPublished = 1ull << 33;
constexpr uint64_t kClosed = 1ull << 34;
constexpr uint64_t kJoined = 1ull << 35;
constexpr int kEpochShift = 36;
constexpr uint32_t kEpochMask = (1u << (64 - kEpochShift)) - 1;
static_assert(ChunkShare::kMaxGroups < kGroupMask, "a group number and one past it fit");

using Clock = std::chrono::steady_clock;

uint32_t epochOf(uint32_t seq) {
    return seq & kEpochMask;
}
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
bool openAt(uint64_t word, uint32_t seq) {
    return epoch(word) == epochOf(seq) && (word & kClosed) == 0;
}
}  // namespace

void ChunkShare::open(uint32_t seq) {
    word_.store(static_cast<uint64_t>(epochOf(seq)) << kEpochShift, std::memory_order_release);
}

bool ChunkShare::claim(uint32_t seq, size_t groups, Taker taker, size_t& group) {
    uint64_t seen = word_.load(std::memory_order_acquire);
    for (;;) {
        if (!openAt(seen, seq) || next(seen) >= groups) {
            return false;
        }
        uint64_t taken = seen + 1;
        if (taker == Taker::Helper) {
            taken = (taken & ~kInFlightMask) |
                    (static_cast<uint64_t>(next(seen) + 1) << kInFlightShift);
        } else {
            taken |= kJoined;
        }
        if (word_.compare_exchange_weak(seen, taken, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
            group = next(seen);
            return true;
        }
    }
}

// Acquire also when it fails: a helper that finds the chunk closed goes on to the next, whose
// voices the audio thread may have rendered for this one just before closing it.
bool ChunkShare::publish(uint32_t seq, uint32_t sum) {
    uint64_t seen = word_.load(std::memory_order_acquire);
    for (;;) {
        if (!openAt(seen, seq)) {
            return false;  // the audio thread went on without this group
        }
        const uint64_t published = (seen & ~(kInFlightMask | kSumIndex)) | kPublished |
                                   (static_cast<uint64_t>(sum) << kSumIndexShift);
        // Release: the sum's samples are visible to the audio thread that sees it published.
        if (word_.compare_exchange_weak(seen, published, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
            return true;
        }
    }
}

ClosedChunk ChunkShare::close(uint32_t seq, std::chrono::nanoseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    bool late = false;
    uint64_t seen = word_.load(std::memory_order_acquire);
    for (unsigned spins = 1;; ++spins) {
        if (epoch(seen) == epochOf(seq) && (inFlight(seen) == 0 || late)) {
            // Acquire: the helper's published sum; release: its claim and reads came first.
            if (word_.compare_exchange_weak(seen, seen | kClosed, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
                ClosedChunk closed;
                closed.helped = (seen & kPublished) != 0;
                closed.helperSum = sumIndex(seen);
                closed.late = inFlight(seen) != 0;
                closed.lateGroup = closed.late ? inFlight(seen) - 1 : 0;
                return closed;
            }
            continue;
        }
        ofSpinPause();
        if (spins % 64 == 0 && Clock::now() >= deadline) {
            late = true;
        }
        seen = word_.load(std::memory_order_acquire);
    }
}

void ChunkShare::waitForAudioThread(uint32_t seq, const std::atomic<bool>& quit) const {
    for (unsigned spins = 1;; ++spins) {
        const uint64_t seen = word_.load(std::memory_order_acquire);
        if (!openAt(seen, seq) || (seen & kJoined) == 0 || quit.load(std::memory_order_relaxed)) {
            return;
        }
        if (spins < 256) {
            ofSpinPause();
        } else {
            std::this_thread::yield();
        }
    }
}

bool ChunkShare::helperFinished(size_t groups) const {
    const uint64_t seen = word_.load(std::memory_order_acquire);
    return next(seen) >= groups && inFlight(seen) == 0;
}
