/*
 * Plays one tree's note sequence tick by tick on its clarinet. Each tick reads the parameters
 * once, starts the current step's note when the time is a multiple of the note length, then checks
 * for the release. The release, not the start, moves on to the next step, so a rest also waits for
 * its release.
 */
#include "TreeVoice.h"

#include <algorithm>

#include "PitchTable.h"

namespace {
constexpr double kBreath = 1.5;  // note-on and note-off amplitude
}

TreeVoice::TreeVoice(const Sequence& sequence) : noteSequence_(sequence) {}

SoundParams TreeVoice::getSoundParams() const {
    return SoundParams::unpack(soundParams_.load(std::memory_order_acquire));
}

const int* TreeVoice::getCurrentPitches() const {
    const SoundParams p = getSoundParams();
    return pitch::kTable[p.scale][p.row];
}

TreeVoice::Step TreeVoice::advance(int time) {
    Step step;
    // One read of the shared word: length, duration and pitches always belong together.
    const SoundParams p = getSoundParams();
    bool nowPlaying = isPlaying();
    if (time % p.noteLength == 0) {
        noteStart_ = time;
        const int degree = noteSequence_[static_cast<size_t>(noteIndex_)];
        nowPlaying = degree >= 0;
        if (nowPlaying) {
            step.startedHz = pitch::kTable[p.scale][p.row][degree];
            step.startedNote = pitch::midiNote(p.scale, p.row, degree);
            step.heldTicks = p.noteDuration < 0 ? 0 : std::min(p.noteDuration, p.noteLength);
            clarinet_.noteOn(static_cast<float>(step.startedHz), kBreath);
        }
    }
    // Checked after the start, so a duration of 0 starts and releases in one tick. Summed as long
    // long, since a large duration could overflow int.
    if (static_cast<long long>(noteStart_) + p.noteDuration == time) {
        nowPlaying = false;
        noteIndex_ = (noteIndex_ + 1) % kSequenceLength;
        clarinet_.noteOff(kBreath);
        step.released = true;
    }
    playing_.store(nowPlaying, std::memory_order_relaxed);
    return step;
}
