// How deep the sound is queued at the server and begun ahead on the mixing helper, taken from
// what the machine shows: the shallowest level while every buffer is in time, one level deeper
// after a late one, one level back after a quiet minute. Audio thread only; the time is passed
// in, so the rules run without a clock.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

struct QueueDepth {
    unsigned queuedBuffers = 4;  // at the sound server
    size_t begunAhead = 2;       // on the mixing helper (ParallelMixer::setAhead)
};

class AudioQueueDepth {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kQuietBeforeShallower{60};
    static constexpr size_t kLevels = 3;
    using Levels = std::array<QueueDepth, kLevels>;

    // The ladder for sound threads at real-time priority or not, shallowest first.
    static Levels levelsFor(bool realtime);

    AudioQueueDepth(const Levels& levels, Clock::duration bufferPeriod, Clock::time_point start);

    // After each buffer: when its callback began and ended, and the count of buffers the sound
    // layer found late so far (server underflows, xruns). A callback longer than the period, or
    // a count that grew, is a late buffer. True when the depth changed.
    bool afterBuffer(Clock::time_point began, Clock::time_point ended, uint64_t lateSoFar);

    const QueueDepth& depth() const { return levels_[level_]; }
    size_t level() const { return level_; }
    uint64_t lateBuffers() const { return lateBuffers_; }

private:
    Levels levels_;
    Clock::duration period_;
    size_t level_ = 0;
    Clock::time_point quietSince_;  // the last late buffer or change of level
    uint64_t lateSeen_ = 0;         // the layer's count at the last buffer
    bool countSeen_ = false;
    uint64_t lateBuffers_ = 0;
};
