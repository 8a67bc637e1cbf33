// The sound queue's depth following what the machine shows, on a made-up clock: late callbacks
// and server underflows deepen it, a quiet minute shallows it back.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "AudioQueueDepth.h"

namespace {

using namespace std::chrono_literals;
using Clock = AudioQueueDepth::Clock;

constexpr auto kPeriod = 5805us;
// An arbitrary origin: buffer times are added to it and passed in, so minutes go by without any
// waiting.
const Clock::time_point kStart{};

struct Buffer {
    Clock::duration at;    // when its callback began, after start
    Clock::duration took;  // how long it ran
    // A running total, so a late buffer shows as a rise since the buffer before, not as a value
    // above zero.
    uint64_t lateSoFar;    // the sound layer's count of late buffers then
    size_t expectedLevel;  // after it
};

struct DepthCase {
    const char* what;
    std::vector<Buffer> buffers;
};

constexpr auto kQuick = 100us;
constexpr auto kSlow = 7ms;  // over the period

// Levels count from 0, the shallowest, and the table relies on 2 being the deepest for
// levelsFor(true). In the quiet-minute case the second slow callback ends at 2.007 s: 61 s is too
// soon, 62.007 s is exactly a minute later and gives level 1, 100 s is only 38 s after that step,
// and 123 s is 61 s after it and gives 0.
const DepthCase kCases[] = {
    {"buffers in time stay shallow",
     {{0s, kQuick, 0, 0}, {10s, kQuick, 0, 0}, {120s, kQuick, 0, 0}}},
    {"the layer's count at the first buffer is where it stood, not a late one",
     {{0s, kQuick, 7, 0}, {1s, kQuick, 7, 0}}},
    {"a callback over the period deepens it",
     {{0s, kQuick, 0, 0}, {1s, kSlow, 0, 1}, {2s, kQuick, 0, 1}}},
    {"an underflow the server reports deepens it",
     {{0s, kQuick, 0, 0}, {1s, kQuick, 1, 1}, {2s, kQuick, 1, 1}}},
    {"each late buffer goes one level further, to the deepest",
     {{0s, kQuick, 0, 0}, {1s, kSlow, 0, 1}, {2s, kQuick, 1, 2}, {3s, kSlow, 1, 2}}},
    {"a quiet minute shallows it one level, the next minute another",
     {{0s, kQuick, 0, 0},
      {1s, kSlow, 0, 1},
      {2s, kSlow, 0, 2},
      {61s, kQuick, 0, 2},
      {62s + kSlow, kQuick, 0, 1},
      {100s, kQuick, 0, 1},
      {123s, kQuick, 0, 0}}},
    {"a late buffer within the minute starts the minute again",
     {{0s, kQuick, 0, 0},
      {1s, kSlow, 0, 1},
      {50s, kQuick, 1, 2},
      {100s, kQuick, 1, 2},
      {110s, kQuick, 1, 1}}},
};

TEST(AudioQueueDepth, FollowsLateBuffersAndQuietMinutes) {
    for (const DepthCase& c : kCases) {
        SCOPED_TRACE(c.what);
        AudioQueueDepth depth(AudioQueueDepth::levelsFor(true), kPeriod, kStart);
        for (size_t i = 0; i < c.buffers.size(); ++i) {
            const Buffer& b = c.buffers[i];
            const size_t before = depth.level();
            const bool changed =
                depth.afterBuffer(kStart + b.at, kStart + b.at + b.took, b.lateSoFar);
            EXPECT_EQ(depth.level(), b.expectedLevel) << "buffer " << i;
            // The return value must be true just when the level moved: a late buffer at the
            // deepest level must report no change.
            EXPECT_EQ(changed, before != b.expectedLevel) << "buffer " << i;
        }
    }
}

TEST(AudioQueueDepth, LevelsGoFromShortToTheFixedQueueOrDeeper) {
    for (const bool realtime : {true, false}) {
        SCOPED_TRACE(realtime ? "real-time" : "without real-time priority");
        const AudioQueueDepth::Levels levels = AudioQueueDepth::levelsFor(realtime);
        const unsigned fixedQueue = realtime ? 4 : 16;
        const size_t fixedAhead = realtime ? 2 : 6;
        EXPECT_LT(levels.front().queuedBuffers, fixedQueue);
        EXPECT_GE(levels.back().queuedBuffers, fixedQueue);
        EXPECT_GE(levels.back().begunAhead, fixedAhead);
        for (size_t i = 1; i < levels.size(); ++i) {
            // Each level must queue strictly more than the one before, while the number begun
            // ahead may stay the same.
            EXPECT_GT(levels[i].queuedBuffers, levels[i - 1].queuedBuffers);
            EXPECT_GE(levels[i].begunAhead, levels[i - 1].begunAhead);
            // The helper never works further ahead than the server queues.
            EXPECT_LT(levels[i].begunAhead, levels[i].queuedBuffers);
        }
        AudioQueueDepth depth(levels, kPeriod, kStart);
        EXPECT_EQ(depth.depth().queuedBuffers, levels.front().queuedBuffers);
        // A 7 ms callback overruns the 5.805 ms period, so even the first buffer counts as late
        // with the layer's count at 0. Index 1 below needs two levels, which follows from the
        // front being shorter than the fixed queue and the back not.
        depth.afterBuffer(kStart, kStart + kSlow, 0);
        EXPECT_EQ(depth.depth().queuedBuffers, levels[1].queuedBuffers);
        EXPECT_EQ(depth.depth().begunAhead, levels[1].begunAhead);
        EXPECT_EQ(depth.lateBuffers(), 1u);
    }
}

}  // namespace
