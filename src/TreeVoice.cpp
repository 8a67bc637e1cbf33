// A tree's voice: note parameters derived from its shape, and the per-tick sequencer.
#include <cmath>
#include <iostream>

#include "PitchTable.h"
#include "Tree.h"

namespace {
std::ostream* diagnostics = &std::cout;

// Float to int truncated toward zero, pinned to the int range (NaN gives 0), where a plain
// cast would be undefined.
int truncateToInt(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483520.f) {
        return 2147483520;
    }
    if (value <= -2147483520.f) {
        return -2147483520;
    }
    return static_cast<int>(value);
}

int rowForTreeWidth(float treewidth) {
    if (treewidth < 10)
        return 6;
    if (treewidth < 20)
        return 5;
    if (treewidth < 30)
        return 4;
    if (treewidth < 40)
        return 3;
    if (treewidth < 60)
        return 2;
    return 1;  // also infinite or not a number
}

int scaleForValence(double averageValence) {
    if (averageValence < 0.4)
        return 1;  // natural minor
    if (averageValence < 0.5)
        return 2;
    if (averageValence < 0.6)
        return 3;  // Mixolydian
    return 0;      // major, also for not a number
}
}  // namespace

void Tree::updateSoundAttributes(float /*valence*/) {
    SoundParams next;
    next.noteLength = truncateToInt(sqrtf(maxHeight) * 25.0f);
    if (next.noteLength < 100) {
        next.noteLength = 100;
    }
    float n = static_cast<float>(getNumBranches());
    float treewidth = n / maxHeight;
    float averageValence = valenceSum / n;
    float averageExcitement = excitementSum / n;
    next.noteDuration =
        truncateToInt(static_cast<float>(next.noteLength) * (1.0f - averageExcitement));
    if (diagnostics) {
        *diagnostics << "treewidth " << treewidth << std::endl;
    }
    next.row = rowForTreeWidth(treewidth);
    next.scale = scaleForValence(static_cast<double>(averageValence));
    soundParams.store(next.pack(), std::memory_order_release);
    if (diagnostics) {
        *diagnostics << next.row << std::endl;
    }
}

void Tree::setDiagnostics(std::ostream* out) {
    diagnostics = out;
}

void Tree::soundOut(int time, stk::StkFrames* frames, ofVec3f /*listener*/) {
    // One read of the shared word: length, duration and pitches always belong together.
    const SoundParams p = getSoundParams();
    bool nowPlaying = isPlaying();
    if (time % p.noteLength == 0) {
        noteStart = time;
        int degree = noteSequence[noteIndex];
        nowPlaying = degree >= 0;
        if (nowPlaying) {
            voice.noteOn(static_cast<float>(pitch::kTable[p.scale][p.row][degree]), 1.5);
        }
    }
    if (static_cast<long long>(noteStart) + p.noteDuration == time) {
        nowPlaying = false;
        noteIndex = (noteIndex + 1) % kSequenceLength;
        voice.noteOff(1.5);
    }
    playing.store(nowPlaying, std::memory_order_relaxed);
    voice.tick(*frames, 0);
}
