// A tree's voice: a clarinet played by an eight-step note sequencer. The main thread sets
// the note parameters; once the tree is published only the audio thread advances and
// renders it. The two meet in one atomic word of parameters and the `playing` flag.
#pragma once

#include <stk/Stk.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "ClarinetState.h"
#include "SoundParams.h"

class TreeVoice {
public:
    static constexpr int kSequenceLength = 8;
    static constexpr int kRest = -1;
    // For each step a degree 0-7 into the current pitch row, or kRest.
    using Sequence = std::array<int, kSequenceLength>;

    explicit TreeVoice(const Sequence& sequence);
    TreeVoice(const TreeVoice&) = delete;
    TreeVoice& operator=(const TreeVoice&) = delete;

    // Main thread: length, duration and pitch row, replaced together.
    void setSoundParams(const SoundParams& params) {
        soundParams_.store(params.pack(), std::memory_order_release);
    }

    // Any thread.
    SoundParams getSoundParams() const;
    const int* getCurrentPitches() const;  // the row of 8 pitches notes are taken from
    const Sequence& getNoteSequence() const { return noteSequence_; }
    // From a note's start to its release; false during rests.
    bool isPlaying() const { return playing_.load(std::memory_order_relaxed); }

    // What one tick did: the pitch of the note it started (0 for none, also at a rest) and
    // whether it reached a release (also after a rest, when nothing sounds).
    struct Step {
        int startedHz = 0;
        int startedNote = 0;  // its MIDI note (pitch::midiNote)
        int heldTicks = 0;    // a started note's ticks until its release, at most to the next start
        bool released = false;
    };
    // Audio thread, once per tick (one output buffer): starts or releases a note at `time`.
    Step advance(int time);
    // Audio thread: the clarinet, for rendering many voices together (renderClarinets).
    ClarinetState& clarinet() { return clarinet_; }

    // Restarts the breath noise from a seed, for renderings that must repeat exactly.
    void setNoiseSeed(uint32_t seed) { clarinet_.setNoiseSeed(seed); }

    // The tree's identity in the notes sent out of the garden; set before the voice is
    // published, read by the audio thread.
    void setIdentity(uint32_t identity) { identity_ = identity; }
    uint32_t identity() const { return identity_; }

private:
    friend struct TreeTestAccess;

    std::atomic<uint64_t> soundParams_{SoundParams().pack()};
    std::atomic<bool> playing_{false};

    // Audio thread once published.
    ClarinetState clarinet_;
    int noteIndex_ = 0;
    int noteStart_ = 0;
    Sequence noteSequence_;
    uint32_t identity_ = 0;
};
