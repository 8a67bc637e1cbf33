/*
 * Stateless measurements over a caller's sample buffer. meanLevel is the shared measure of
 * loudness: medianLevel takes it over whole windows, which can serve as a baseline, and
 * findLevelStep compares overlapping readings with such a baseline. meanLevel does no bounds
 * check, so its callers keep each window inside the buffer.
 */
#include "SoundChanges.h"

#include <algorithm>
#include <cmath>
#include <vector>

double meanLevel(const float* x, size_t from, size_t count) {
    if (count == 0) {
        return 0;
    }
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) {
        sum += std::fabs(static_cast<double>(x[i]));
    }
    return sum / static_cast<double>(count);
}

double medianLevel(const float* x, size_t size, size_t window) {
    if (window == 0 || size < window) {
        return 0;
    }
    std::vector<double> levels;
    for (size_t start = 0; start + window <= size; start += window) {
        levels.push_back(meanLevel(x, start, window));
    }
    // With an even number of windows this picks the upper of the two middle levels.
    const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
    std::nth_element(levels.begin(), middle, levels.end());
    return *middle;
}

std::optional<size_t> findFirstSound(const float* x, size_t size, size_t from, float threshold) {
    for (size_t i = from; i < size; ++i) {
        if (std::fabs(x[i]) > threshold) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> findLevelStep(const float* x, size_t size, size_t from, double baseline,
                                    const LevelStep& step) {
    // A zero hop would never advance the search, and a zero hold would wrap hold - 1 around.
    if (step.window == 0 || step.hop == 0 || step.hold == 0 || baseline <= 0) {
        return std::nullopt;
    }
    const auto moved = [&](size_t start) {
        const double level = meanLevel(x, start, step.window);
        return level > baseline * step.low && level < baseline * step.high;
    };
    // All the readings must fit: with the defaults that takes 128 + 5 * 16 = 208 samples from
    // start.
    for (size_t start = from; start + step.window + (step.hold - 1) * step.hop <= size;
         start += step.hop) {
        size_t held = 0;
        while (held < step.hold && moved(start + held * step.hop)) {
            ++held;
        }
        if (held == step.hold) {
            return start + step.window / 2;
        }
    }
    return std::nullopt;
}

size_t countGaps(const float* x, size_t size, size_t minRun) {
    size_t gaps = 0, run = 0;
    for (size_t i = 0; i < size; ++i) {
        // run equals minRun once per unbroken stretch, so 500 zeros with minRun 100 count as one
        // gap.
        run = x[i] == 0.0f ? run + 1 : 0;
        gaps += run == minRun ? 1 : 0;
    }
    return gaps;
}
