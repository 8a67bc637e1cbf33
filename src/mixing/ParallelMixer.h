// Spreads the voices of one audio buffer over the audio thread and one helper thread.
// Both take groups of voices from one shared state word per chunk (ChunkShare.h), so the
// audio thread never waits for the helper to wake up. It waits for a group the helper is
// rendering only a short bounded time: a helper the scheduler has put aside loses that group
// for this buffer (its voices are left out and its late sum is dropped), and the voices stay
// out of later buffers until the helper has let go of them, so no voice is ever touched by two
// threads. The next buffers can be begun on the helper as soon as one is played (beginAhead):
// the helper works through them in order (ChunkRing.h), going on to the next only once the
// audio thread can no longer touch the voices of the one before, and the callback that plays
// one then mostly collects it.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "AudioMixer.h"
#include "AudioScene.h"
#include "ChunkRing.h"

class TreeVoice;

class ParallelMixer {
public:
    ParallelMixer();
    ~ParallelMixer();
    ParallelMixer(const ParallelMixer&) = delete;
    ParallelMixer& operator=(const ParallelMixer&) = delete;

    // Starts the helper thread (at real-time priority where allowed) on a machine with more
    // than one core, for sound at `sampleRate` frames a second (none for a rate not above 0).
    // Without it, mix() renders everything on the calling thread.
    void start(double sampleRate);
    bool helping() const { return helper_.joinable(); }
    // Whether the helper got real-time scheduling (false without the right to it).
    bool helperRealtime() const { return helperRealtime_; }

    // Audio thread: the whole buffer from `scene`, as mixScene would make it. Buffers begun
    // ahead and not yet played are dropped first (the voices the helper rendered for them
    // then skip those frames).
    void mix(const AudioScene& scene, int time, float* output, int bufferSize);
    // Audio thread: plays the oldest buffer begun ahead when it is this one (`time`,
    // `bufferSize` frames), mixing here what the helper has not; false, with every begun
    // buffer dropped, when there is none or it is another.
    bool mixBegun(int time, float* output, int bufferSize);
    // Audio thread, after a buffer: begins the next ones on the helper until ahead() are
    // begun, from `scene`. The first of all gets `time`, each later one the time after the one
    // before, modulo `timeWrap`. False when none is begun and none was (no helper, few
    // voices, more than one chunk). The callbacks that play them then mostly collect, and a
    // helper the scheduler kept waiting has had whole periods to catch up.
    bool beginAhead(const AudioScene& scene, int time, int bufferSize, int timeWrap);

    // Audio thread: the scenes the helper may still read, for index < kHeldScenes (a begun
    // buffer's, or the one of a group it was late with); nullptr where there is none. Each
    // must stay alive as long as it is named here.
    const AudioScene* sceneInUse(size_t index) const;
    // The scene of the group the helper was late with, if any (one of the above).
    const AudioScene* sceneStillInUse() const { return straggler_.scene; }

    // Any thread. Counted since start.
    struct Counts {
        uint64_t sharedChunks = 0;     // chunks mixed with the helper
        uint64_t abandonedGroups = 0;  // helper groups left out of their buffer
        uint64_t skippedVoices = 0;    // voices left out because the helper still held them
        uint64_t startedAhead = 0;     // buffers begun before their callback
        uint64_t readyAhead = 0;       // of those, wholly mixed by the helper by then
        uint64_t droppedAhead = 0;     // of those, dropped unplayed
    };
    Counts counts() const;

    // Below this many voices waking the helper costs more than it saves.
    static constexpr size_t kMinVoicesToShare = 16;
    static constexpr uint32_t kVoicesPerClaim = 16;  // whole SIMD groups of voices
    // Buffers begun ahead (audio thread, or before the stream starts): what changes is heard
    // that many buffers later. A sound server asks for several buffers at once; the ones
    // asked for in a row beyond those begun are mixed in their callbacks.
    void setAhead(size_t buffers) { ahead_ = std::clamp<size_t>(buffers, 1, kMaxAhead); }
    size_t ahead() const { return ahead_; }
    static constexpr size_t kMaxAhead = ChunkRing::kMaxBegun;
    static constexpr size_t kRing = ChunkRing::kSlots;
    static constexpr size_t kHeldScenes = kRing + 1;

    // For tests, before start(): how long the audio thread waits for the helper's last group
    // (default: an eighth of the chunk's duration), and a hook the helper calls after each
    // claim, before rendering voices [first, last).
    void setHelperWaitLimit(std::chrono::nanoseconds limit) { waitLimit_ = limit; }
    void setHelperClaimHook(std::function<void(size_t first, size_t last)> hook) {
        claimHook_ = std::move(hook);
    }
    // Before start(): the notes the voices start and release go to `tap`, each thread's to
    // its own queue; nullptr (the default) for none.
    void setNoteTap(NoteTap* tap) { noteTap_ = tap; }

private:
    // Audio thread only: the voices of the group the helper was late with, which it renders
    // until it finds the chunk closed.
    struct Straggler {
        const AudioScene* scene = nullptr;
        std::array<const TreeVoice*, kVoicesPerClaim> voices{};
        size_t count = 0;
    };

    bool canShare(const AudioScene& scene) const;
    // Audio thread: claims what is left of chunk `seq`, closes it and writes the buffer.
    void finish(uint32_t seq, float* output);
    ClosedChunk close(uint32_t seq);
    void mixAlone(const AudioScene& scene, int time, float* output, int bufferSize);
    void dropBegun();
    // Audio thread: voices [first, last) into own_, leaving out the straggler's.
    void renderOwn(const AudioScene& scene, size_t first, size_t last, int time, bool newTick,
                   int frames);
    void refreshStraggler();
    void noteStraggler(const ClosedChunk& closed, const AudioScene& scene);
    void helperLoop();
    // Helper: works on chunk `seq` until nothing is left to take; returns when it may go on
    // to the next.
    void helpWith(uint32_t seq);

    ChunkRing ring_;
    // Written by the helper before helperReady_, read by start() after it.
    bool helperRealtime_ = false;
    std::atomic<bool> helperReady_{false};
    // Groups the helper dropped after finding them abandoned; the audio thread compares it
    // with its own count of abandoned groups to know when the straggler is gone.
    std::atomic<uint64_t> dropped_{0};

    std::atomic<uint64_t> sharedChunks_{0};
    std::atomic<uint64_t> abandoned_{0};
    std::atomic<uint64_t> skipped_{0};
    std::atomic<uint64_t> startedAhead_{0};
    std::atomic<uint64_t> readyAhead_{0};
    std::atomic<uint64_t> droppedAhead_{0};

    // Audio thread only.
    size_t ahead_ = 2;
    int lastBegunTime_ = 0;
    int begunFrames_ = 0;
    Straggler straggler_;
    MixScratch own_;

    // Set before the helper starts: the first two read by the audio thread, the hook by the
    // helper.
    double sampleRate_ = 0;
    std::chrono::nanoseconds waitLimit_{-1};
    std::function<void(size_t, size_t)> claimHook_;
    NoteTap* noteTap_ = nullptr;
    std::thread helper_;
};
