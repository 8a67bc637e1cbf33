// Finding the moment a recorded sound changes: the first sound after silence, or a step in the
// level of a steady tone (a voice's share of the mix halved or doubled).
#pragma once

#include <cstddef>
#include <optional>

// Mean absolute sample value of x[from, from + count).
double meanLevel(const float* x, size_t from, size_t count);

// The first index at or after from whose sample's magnitude exceeds threshold.
std::optional<size_t> findFirstSound(const float* x, size_t size, size_t from, float threshold);

// The median of the mean levels of x's consecutive windows of `window` samples: the level of
// a steady tone, untouched by a short gap in it. 0 when x holds no whole window.
double medianLevel(const float* x, size_t size, size_t window);

struct LevelStep {
    // The new level, over the level before, lies between these: below 1 a drop, above 1 a
    // rise. A band, not a bound, so that a gap in the sound (level 0) is no drop.
    double low = 0.3, high = 0.7;
    size_t window = 128;  // samples averaged per level reading
    size_t hop = 16;      // samples between level readings
    size_t hold = 6;      // consecutive readings that must show the new level
};

// The first place at or after from where the level, measured against baseline, lies in the
// step's band and stays there for step.hold readings. Returns the middle of the first such
// reading's window, where the step lies to within half a window.
std::optional<size_t> findLevelStep(const float* x, size_t size, size_t from, double baseline,
                                    const LevelStep& step);

// Runs of at least minRun exact zeros in x[0, size): a sounding stream's gaps (the sink ran out
// of its data), since a tone passes through zero without staying there.
size_t countGaps(const float* x, size_t size, size_t minRun);
