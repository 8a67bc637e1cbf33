// The state word of one chunk of voices mixed by the audio thread and the helper together:
// the chunk's number, the next group of voices to take, the group the helper is rendering,
// which of the helper's two sums holds every group it has finished, whether the audio thread
// took a group, and whether it has closed the chunk. Taking a group, publishing a finished one and
// closing are all compare-and-swaps on the one word, so both threads agree on their order: a group
// is either published before the close (and mixed in) or found abandoned by the helper, which then
// drops its sum.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

// What the audio thread finds when it closes a chunk.
struct ClosedChunk {
    bool helped = false;     // the helper published a sum of groups
    uint32_t helperSum = 0;  // which of its two sums holds them
    bool late = false;       // the helper was still rendering a group, left out
    size_t lateGroup = 0;    // that group
};

class ChunkShare {
public:
    // The most groups a chunk may have.
    static constexpr size_t kMaxGroups = 0xFFFE;

    // Audio thread: opens chunk `seq` with no group taken. Release: what it wrote for the
    // chunk before is visible to a helper that claims a group of it.
    void open(uint32_t seq);

    // Either thread: takes the next of `groups` groups of chunk `seq` into `group`; false when
    // every group is taken, the chunk is closed or another is open. The helper marks it as its
    // group in flight; the audio thread marks the chunk as one it took part in. A successful
    // claim proves the chunk's inputs the claimer read belong to `seq`, still open.
    enum class Taker { AudioThread, Helper };
    bool claim(uint32_t seq, size_t groups, Taker taker, size_t& group);

    // Helper: its group in flight is finished and sum `sumIndex` holds it with the ones
    // published before. False when the audio thread closed the chunk first: the group is
    // left out and the helper drops it.
    bool publish(uint32_t seq, uint32_t sumIndex);

    // Audio thread: closes chunk `seq` once the helper has no group in flight, or after
    // waiting `limit` for it (the group is then late). Acquire: the published sum is visible.
    ClosedChunk close(uint32_t seq, std::chrono::nanoseconds limit);

    // Helper, every group taken: returns once the audio thread can no longer be rendering
    // groups of chunk `seq` (it closed it, or took none), or when `quit` is set.
    void waitForAudioThread(uint32_t seq, const std::atomic<bool>& quit) const;

    // Audio thread, before taking part: whether every one of `groups` groups is taken and the
    // helper renders none, so that closing only collects.
    bool helperFinished(size_t groups) const;

private:
    std::atomic<uint64_t> word_{0};
};
