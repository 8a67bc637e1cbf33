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

float Tree::SoundShape::treeWidth() const {
    return static_cast<float>(branches) / maxHeight;
}

SoundParams Tree::SoundShape::soundParams() const {
    SoundParams params;
    params.noteLength = truncateToInt(sqrtf(maxHeight) * 25.0f);
    if (params.noteLength < 100) {
        params.noteLength = 100;
    }
    const float n = static_cast<float>(branches);
    const float averageValence = valenceSum / n;
    const float averageExcitement = excitementSum / n;
    params.noteDuration =
        truncateToInt(static_cast<float>(params.noteLength) * (1.0f - averageExcitement));
    params.row = rowForTreeWidth(treeWidth());
    params.scale = scaleForValence(static_cast<double>(averageValence));
    return params;
}

Tree::SoundShape Tree::soundShape() const {
    return {getNumBranches(), maxHeight, valenceSum, excitementSum};
}

void Tree::updateSoundAttributes(float /*valence*/) {
    const SoundShape shape = soundShape();
    const SoundParams next = shape.soundParams();
    voice.setSoundParams(next);
    if (diagnostics_) {
        diagnostics_->branchLines(shape.treeWidth(), next.row);
    }
}

void Tree::printBranchLines(const SoundShape& shape) {
    if (diagnostics_) {
        const float width = shape.treeWidth();
        diagnostics_->branchLines(width, rowForTreeWidth(width));
    }
}
