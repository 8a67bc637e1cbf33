// The notes the voices start and release, taken from the threads that advance them for
// whoever sends them out of the garden: one bounded queue per mixing thread, each with one
// writer and one reader, so the writer never waits or allocates (a full queue drops and counts).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

struct NoteEvent {
    enum Kind : uint8_t { Start, Release };
    uint32_t tree = 0;      // the voice's identity
    int32_t tick = 0;       // the tick (output buffer, wrapping like stkTime) it sounds at
    float weight = 0;       // the tree's distance weight in the mix at that tick
    int32_t heldTicks = 0;  // a start's ticks until its release
    uint16_t hertz = 0;     // a start's pitch from the pitch table
    uint8_t note = 0;       // and its MIDI note
    Kind kind = Start;
};

// One writer thread, one reader thread; neither ever waits.
class NoteQueue {
public:
    // About 9 s of notes from 512 grown trees, 0.4 s from 512 starting one every 4 buffers.
    static constexpr size_t kCapacity = 16384;

    // Writer: false (and counted) when the queue is full.
    bool push(const NoteEvent& event) {
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == kCapacity) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        slots_[tail % kCapacity] = event;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Reader: false when empty.
    bool pop(NoteEvent& event) {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return false;
        }
        event = slots_[head % kCapacity];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // Any thread.
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    alignas(64) std::atomic<uint64_t> head_{0};
    alignas(64) std::atomic<uint64_t> tail_{0};
    alignas(64) std::atomic<uint64_t> dropped_{0};
    std::array<NoteEvent, kCapacity> slots_{};
};

// Where the mixing threads put their notes, and when the audio thread last began a buffer,
// so that a reader can tell when a note's tick is heard.
class NoteTap {
public:
    NoteQueue fromAudioThread;
    NoteQueue fromHelper;

    // Audio thread, at the start of each callback: buffer `tick` of `frames` frames begins at
    // `micros` on the steady clock.
    void markTick(int tick, int frames, int64_t micros) {
        frames_.store(frames, std::memory_order_relaxed);
        anchor_.store(kKnown | ((static_cast<uint64_t>(micros) & kMicrosMask) << kTickBits) |
                          (static_cast<uint64_t>(tick) & kTickMask),
                      std::memory_order_release);
    }
    struct Anchor {
        bool known = false;  // false before the first callback
        int tick = 0;
        int frames = 0;
        int64_t micros = 0;
    };
    // Any thread: the latest mark.
    Anchor anchor() const {
        const uint64_t word = anchor_.load(std::memory_order_acquire);
        Anchor a;
        a.known = (word & kKnown) != 0;
        a.tick = static_cast<int>(word & kTickMask);
        a.micros = static_cast<int64_t>((word >> kTickBits) & kMicrosMask);
        a.frames = frames_.load(std::memory_order_relaxed);
        return a;
    }
    uint64_t dropped() const { return fromAudioThread.dropped() + fromHelper.dropped(); }

private:
    static constexpr int kTickBits = 14;  // ticks wrap at 10000
    static constexpr uint64_t kTickMask = (uint64_t{1} << kTickBits) - 1;
    static constexpr uint64_t kMicrosMask = (uint64_t{1} << 49) - 1;  // 17 years of uptime
    static constexpr uint64_t kKnown = uint64_t{1} << 63;
    std::atomic<uint64_t> anchor_{0};
    std::atomic<int> frames_{0};
};
