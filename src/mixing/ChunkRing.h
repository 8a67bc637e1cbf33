// The chunks the audio thread shares with the helper, numbered in the order it opens them, in
// a ring of slots. The audio thread writes a slot's inputs and opens it; the helper works
// through the chunks in that order, sleeping on the number of the next to be opened. Chunks
// opened and not yet played ([played(), opened())) are the ones begun ahead of their callback.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "AudioMixer.h"
#include "AudioScene.h"
#include "ChunkShare.h"

// One chunk: what to mix, its state word, and the helper's sums.
struct SharedChunk {
    ChunkShare share;
    // Written by the audio thread before it opens the chunk, read by the helper only to claim
    // a group of it. Stored with release and read with acquire: a reader that sees one of them
    // from a later chunk in this slot then sees this chunk closed.
    std::atomic<const AudioScene*> scene{nullptr};
    std::atomic<size_t> voices{0};
    std::atomic<int> time{0};
    std::atomic<bool> newTick{false};
    std::atomic<int> frames{0};
    // Written by the helper only; the audio thread reads the published one after closing.
    std::array<MixScratch, 2> helperSums;
};

class ChunkRing {
public:
    static constexpr size_t kMaxBegun = 6;
    static constexpr size_t kSlots = kMaxBegun + 2;  // begun, played, spare

    SharedChunk& operator[](uint32_t seq) { return slots_[seq % kSlots]; }
    const SharedChunk& operator[](uint32_t seq) const { return slots_[seq % kSlots]; }

    // Audio thread: fills in the next chunk, opens it and wakes the helper. Returns its number.
    uint32_t open(const AudioScene& scene, int time, bool newTick, int frames);
    // Audio thread: the oldest chunk opened and not yet played, and the one past the newest.
    uint32_t played() const { return played_; }
    uint32_t opened() const { return opened_.load(std::memory_order_relaxed); }
    // Audio thread: chunks before `seq` are played (or dropped).
    void playedUpTo(uint32_t seq) { played_ = seq; }
    // Audio thread: the scene of the begun chunk in slot `index`, if there is one.
    const AudioScene* begunScene(size_t index) const;

    // Helper: the first chunk it will look at.
    uint32_t nextToOpen() const { return opened_.load(std::memory_order_acquire); }
    // Helper: sleeps until chunk `seq` is opened; false once stop() was called.
    bool waitUntilOpened(uint32_t seq);
    // Any thread: ends the helper's waits for good.
    void stop();
    // Set by stop(), for the helper's other waits.
    const std::atomic<bool>& stopFlag() const { return quit_; }

private:
    std::array<SharedChunk, kSlots> slots_;
    std::atomic<uint32_t> opened_{1};  // the next chunk's number; the helper sleeps on it
    std::atomic<bool> quit_{false};
    uint32_t played_ = 1;  // audio thread only
};
