// How a tree's shape and moods set its voice, with the two lines printed per new branch.
#include <cmath>

#include "ConsoleLines.h"
#include "Tree.h"

namespace {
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
    next.row = rowForTreeWidth(treewidth);
    next.scale = scaleForValence(static_cast<double>(averageValence));
    voice.setSoundParams(next);
    if (diagnostics_) {
        diagnostics_->branchLines(treewidth, next.row);
    }
}

void Tree::soundOut(int time, stk::StkFrames* frames, ofVec3f /*listener*/) {
    voice.advance(time);
    voice.render(*frames);
}
