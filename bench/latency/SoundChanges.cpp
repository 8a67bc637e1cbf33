#include "SoundChanges.h"

#include <cmath>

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
    if (step.window == 0 || step.hop == 0 || step.hold == 0 || baseline <= 0) {
        return std::nullopt;
    }
    const bool drop = step.ratio < 1;
    const double limit = baseline * step.ratio;
    const auto moved = [&](size_t start) {
        const double level = meanLevel(x, start, step.window);
        return drop ? level < limit : level > limit;
    };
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
        run = x[i] == 0.0f ? run + 1 : 0;
        gaps += run == minRun ? 1 : 0;
    }
    return gaps;
}
