// Spreads the voices of one audio buffer over the audio thread and one helper thread.
// Both take groups of voices from one shared state word, so the audio thread never waits for
// the helper to wake up. It waits for a group the helper is rendering only a short bounded
// time: a helper the scheduler has put aside loses that group for this buffer (its voices are
// left out and its late sum is dropped), and the voices stay out of later buffers until the
// helper has let go of them, so no voice is ever touched by two threads. The next buffer can
// be begun on the helper as soon as one is played (startNext): the callback that plays it then
// mostly collects, and a helper the scheduler kept waiting has had a whole period to catch up.
#pragma once

#include <stk/Stk.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "AudioMixer.h"
#include "AudioScene.h"

class TreeVoice;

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
    // Whether the helper got real-time scheduling (false without the right to it).
    bool helperRealtime() const { return helperRealtime_; }

    // Audio thread: the whole buffer, as mixScene would make it. When it is the buffer
    // startNext began, the helper's work so far is kept and the rest done here.
    void mix(const AudioScene& scene, int time, float* output, int bufferSize);
    // Audio thread, after mix: begins the next buffer (`time`, `bufferSize` frames) on the
    // helper now, so that the callback that plays it mostly collects what is already mixed.
    // False when it is not begun (no helper, few voices, more than one chunk); when true,
    // `scene` must stay alive until the mix of that buffer, and after it as sceneStillInUse
    // says. A next mix of another buffer drops it (the voices the helper rendered for it
    // then skip those frames).
    bool startNext(const AudioScene& scene, int time, int bufferSize);
    // Audio thread, after mix: a scene the helper may still be reading (a group it was late
    // with), which must outlive this buffer; nullptr when there is none.
    const AudioScene* sceneStillInUse() const { return straggler_.scene; }

    // Any thread. Counted since start.
    struct Counts {
        uint64_t sharedChunks = 0;     // chunks mixed with the helper
        uint64_t abandonedGroups = 0;  // helper groups left out of their buffer
        uint64_t skippedVoices = 0;    // voices left out because the helper still held them
        uint64_t startedAhead = 0;     // buffers begun by startNext before their callback
        uint64_t readyAhead = 0;       // of those, wholly mixed by the helper by then
    };
    Counts counts() const;

    // Below this many voices waking the helper costs more than it saves.
    static constexpr size_t kMinVoicesToShare = 16;
    static constexpr uint32_t kVoicesPerClaim = 16;  // whole SIMD groups of voices

    // For tests, before start(): how long the audio thread waits for the helper's last group
    // (default: an eighth of the chunk's duration), and a hook the helper calls after each
    // claim, before rendering voices [first, last).
    void setHelperWaitLimit(std::chrono::nanoseconds limit) { waitLimit_ = limit; }
    void setHelperClaimHook(std::function<void(size_t first, size_t last)> hook) {
        claimHook_ = std::move(hook);
    }

private:
    // Voices the helper is still rendering for a buffer already played.
    struct Straggler {
        const AudioScene* scene = nullptr;
        std::array<const TreeVoice*, kVoicesPerClaim> voices{};
        size_t count = 0;
    };

    // A buffer begun by startNext and not yet mixed.
    struct Started {
        const AudioScene* scene = nullptr;
        int time = 0;
        int frames = 0;
        uint32_t epoch = 0;
    };

    // One chunk of at most kMixChunkFrames frames, shared with the helper: opened (the helper
    // woken), then finished on the audio thread.
    void mixShared(const AudioScene& scene, int time, bool newTick, float* output, int frames);
    uint32_t openShare(const AudioScene& scene, int time, bool newTick, int frames);
    void finishShare(const AudioScene& scene, uint32_t epoch, int time, bool newTick, float* output,
                     int frames);
    // Audio thread: closes the started buffer unplayed.
    void dropStarted();
    // Audio thread, after a close: keeps off the group the helper was late with.
    void noteStraggler(uint64_t closed, const AudioScene& scene);
    void mixAlone(const AudioScene& scene, int time, float* output, int bufferSize);
    // Audio thread: renders voices [first, last), leaving out any the helper still holds.
    void renderOwn(const AudioScene& scene, size_t first, size_t last, int time, bool newTick,
                   int frames);
    // Audio thread: forgets the straggler once the helper has let go of it.
    void refreshStraggler();
    uint64_t closeShare(uint32_t epoch, int frames);
    bool claimForHelper(uint32_t epoch, size_t groups, size_t& group);
    bool publishForHelper(uint32_t epoch, uint32_t sumIndex);
    void helperLoop();

    // The shared chunk: epoch, next group, the helper's group in flight, its published sum.
    std::atomic<uint64_t> share_{0};
    std::atomic<uint32_t> epoch_{0};  // bumped per shared chunk; the helper sleeps on it
    std::atomic<const AudioScene*> scene_{nullptr};
    std::atomic<size_t> voiceCount_{0};
    std::atomic<int> time_{0};
    std::atomic<bool> newTick_{false};
    std::atomic<int> frames_{0};
    std::atomic<bool> quit_{false};
    std::atomic<bool> helperMarked_{false};
    std::atomic<long> helperTid_{0};  // set with the mark
    // Groups the helper dropped after finding them abandoned; the audio thread compares it
    // with its own count of abandoned groups to know when the straggler is gone.
    std::atomic<uint64_t> dropped_{0};

    std::atomic<uint64_t> sharedChunks_{0};
    std::atomic<uint64_t> abandoned_{0};
    std::atomic<uint64_t> skipped_{0};
    std::atomic<uint64_t> startedAhead_{0};
    std::atomic<uint64_t> readyAhead_{0};

    // Audio thread only.
    uint32_t lastEpoch_ = 0;
    Straggler straggler_;
    Started started_;
    MixScratch own_;

    // Helper only, except the published one, which the audio thread reads after closing.
    std::array<MixScratch, 2> helperSums_;
    std::chrono::nanoseconds waitLimit_{-1};
    std::function<void(size_t, size_t)> claimHook_;
    std::thread helper_;
    bool helperRealtime_ = false;
};
