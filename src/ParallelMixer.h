// Spreads the voices of one audio buffer over the audio thread and one helper thread.
// Both take voices from a shared counter, so the audio thread never waits for the helper to
// wake up; it waits only for the few voices the helper is in the middle of rendering.
#pragma once

#include <stk/Stk.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "AudioMixer.h"
#include "AudioScene.h"

class ParallelMixer {
public:
    ParallelMixer();
    ~ParallelMixer();
    ParallelMixer(const ParallelMixer&) = delete;
    ParallelMixer& operator=(const ParallelMixer&) = delete;

    // Starts the helper thread (at real-time priority where allowed) on a machine with more
    // than one core. Without it, mix() renders everything on the calling thread.
    void start();
    bool helping() const { return helper_.joinable(); }

    // Audio thread: the whole buffer, as mixScene would make it.
    void mix(const AudioScene& scene, int time, float* output, int bufferSize);

    // Below this many voices waking the helper costs more than it saves.
    static constexpr size_t kMinVoicesToShare = 16;
    static constexpr uint32_t kVoicesPerClaim = 16;  // whole SIMD groups of voices

private:
    // One chunk of at most kMixChunkFrames frames, shared with the helper.
    void mixShared(const AudioScene& scene, int time, bool newTick, float* output, int frames);
    bool claim(uint32_t epoch, size_t count, size_t& first, size_t& last);
    void helperLoop();

    std::atomic<uint64_t> cursor_{0};  // epoch in the high word, next tree in the low word
    std::atomic<uint32_t> epoch_{0};   // bumped per shared buffer; the helper sleeps on it
    std::atomic<uint32_t> finished_{0};
    std::atomic<uint32_t> finishedByHelper_{0};
    std::atomic<const AudioScene*> scene_{nullptr};
    std::atomic<size_t> voiceCount_{0};
    std::atomic<int> time_{0};
    std::atomic<bool> newTick_{false};
    std::atomic<int> frames_{0};
    std::atomic<bool> quit_{false};

    MixScratch own_;
    MixScratch helperScratch_;
    std::thread helper_;
};
