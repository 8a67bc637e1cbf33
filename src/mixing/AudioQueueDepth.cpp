// The ladder: the shallowest level keeps a change's way to the ear short; each level further
// gives a late thread more buffers to catch up in. With real-time priority the middle level is
// the fixed queue's depth; without it, the deepest.
#include "AudioQueueDepth.h"

AudioQueueDepth::Levels AudioQueueDepth::levelsFor(bool realtime) {
    // 256-frame buffers at 44.1 kHz: 5.8 ms each.
    if (realtime) {
        return {QueueDepth{3, 1}, QueueDepth{4, 2}, QueueDepth{8, 4}};
    }
    // The server asks for several buffers at once here: with 4 begun ahead most of a burst's
    // callbacks only collect, and a change is still heard within 10 buffers (58 ms).
    return {QueueDepth{6, 4}, QueueDepth{10, 5}, QueueDepth{16, 6}};
}

AudioQueueDepth::AudioQueueDepth(const Levels& levels, Clock::duration bufferPeriod,
                                 Clock::time_point start)
    : levels_(levels), period_(bufferPeriod), quietSince_(start) {}

bool AudioQueueDepth::afterBuffer(Clock::time_point began, Clock::time_point ended,
                                  uint64_t lateSoFar) {
    // The first count read is where the stream stood, not news.
    const bool layerFoundLate = countSeen_ && lateSoFar != lateSeen_;
    lateSeen_ = lateSoFar;
    countSeen_ = true;
    if (layerFoundLate || ended - began > period_) {
        ++lateBuffers_;
        quietSince_ = ended;
        if (level_ + 1 < kLevels) {
            ++level_;
            return true;
        }
        return false;
    }
    if (level_ > 0 && ended - quietSince_ >= kQuietBeforeShallower) {
        --level_;
        quietSince_ = ended;
        return true;
    }
    return false;
}
