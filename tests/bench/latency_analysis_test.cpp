// The latency probe's figures and its detectors of a sound's first note and of a step in a
// steady tone's level, on made-up recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "LatencyStats.h"
#include "SoundChanges.h"

namespace {

struct SummaryCase {
    const char* name;
    std::vector<double> delays;
    size_t count;
    double median, p99, worst;
};

TEST(LatencyStats, MedianP99AndWorstAreMeasuredValues) {
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) {
        hundred.push_back(i);  // unsorted on purpose
    }
    std::vector<double> oneSlow(299, 10.0);
    oneSlow.push_back(500);
    const SummaryCase cases[] = {
        {"none", {}, 0, 0, 0, 0},
        {"one", {7.5}, 1, 7.5, 7.5, 7.5},
        {"two", {9, 3}, 2, 3, 9, 9},
        {"one to a hundred", hundred, 100, 50, 99, 100},
        {"one slow in three hundred", oneSlow, 300, 10, 10, 500},  // p99: rank 297 of 300
    };
    for (const SummaryCase& c : cases) {
        const LatencySummary s = summarizeLatencies(c.delays);
        EXPECT_EQ(s.count, c.count) << c.name;
        EXPECT_DOUBLE_EQ(s.median, c.median) << c.name;
        EXPECT_DOUBLE_EQ(s.p99, c.p99) << c.name;
        EXPECT_DOUBLE_EQ(s.worst, c.worst) << c.name;
    }
}

TEST(LatencyStats, SumsOfPairsTakeEveryPairOnce) {
    EXPECT_EQ(sumsOfPairs({1, 2}, {10, 20}), (std::vector<double>{11, 21, 12, 22}));
    EXPECT_TRUE(sumsOfPairs({}, {1, 2}).empty());
}

// A tone of `period` samples whose amplitude is `before` up to `at` and `after` from there on.
std::vector<float> toneWithStep(size_t size, size_t at, float before, float after,
                                double period = 26.6) {
    std::vector<float> x(size);
    for (size_t i = 0; i < size; ++i) {
        const double phase = 2 * M_PI * static_cast<double>(i) / period;
        x[i] = static_cast<float>((i < at ? before : after) * std::sin(phase));
    }
    return x;
}

TEST(SoundChanges, FirstSoundIsTheFirstSampleAboveTheThreshold) {
    std::vector<float> x(1000, 0.0f);
    x[300] = 0.0005f;  // below the threshold: not yet heard
    x[412] = -0.002f;
    x[500] = 0.5f;
    EXPECT_EQ(findFirstSound(x.data(), x.size(), 0, 0.001f), 412u);
    EXPECT_EQ(findFirstSound(x.data(), x.size(), 413, 0.001f), 500u);
    EXPECT_FALSE(findFirstSound(x.data(), x.size(), 501, 0.001f).has_value());
    EXPECT_FALSE(findFirstSound(x.data(), 0, 0, 0.001f).has_value());
}

TEST(SoundChanges, LevelStepsAreFoundWithinHalfAWindow) {
    struct Case {
        const char* name;
        float before, after;
        double low, high;
    };
    const Case cases[] = {
        {"halved: a second tree counted in", 0.02f, 0.01f, 0.3, 0.7},
        {"doubled: the second tree removed", 0.01f, 0.02f, 1.4, 3.0},
    };
    const size_t at = 5000;
    for (const Case& c : cases) {
        const std::vector<float> x = toneWithStep(12000, at, c.before, c.after);
        const double baseline = meanLevel(x.data(), 1000, 1064);  // 40 whole periods
        LevelStep step;
        step.low = c.low;
        step.high = c.high;
        step.window = 133;  // five whole periods
        const auto found = findLevelStep(x.data(), x.size(), 2000, baseline, step);
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_LE(std::abs(static_cast<double>(*found) - static_cast<double>(at)),
                  static_cast<double>(step.window) / 2 + 1)
            << c.name;
    }
}

TEST(SoundChanges, NoStepInASteadyToneABriefDipOrAGap) {
    std::vector<float> x = toneWithStep(12000, 12000, 0.02f, 0.02f);
    const double baseline = meanLevel(x.data(), 0, 1064);
    LevelStep step;  // a drop to about half
    step.window = 133;
    EXPECT_FALSE(findLevelStep(x.data(), x.size(), 0, baseline, step).has_value());
    for (size_t i = 6000; i < 6030; ++i) {  // a click-short dip: too little of any window
        x[i] *= 0.1f;
    }
    EXPECT_FALSE(findLevelStep(x.data(), x.size(), 0, baseline, step).has_value());
    std::fill(x.begin() + 8000, x.begin() + 9000, 0.0f);  // the sink ran dry: silence, no drop
    EXPECT_FALSE(findLevelStep(x.data(), x.size(), 0, baseline, step).has_value());
    EXPECT_FALSE(findLevelStep(x.data(), x.size(), 0, 0.0, step).has_value());
}

TEST(SoundChanges, MedianLevelIgnoresAShortGap) {
    std::vector<float> x = toneWithStep(1330, 1330, 0.02f, 0.02f);
    const double steady = medianLevel(x.data(), x.size(), 133);
    EXPECT_NEAR(steady, 0.02 * 2 / M_PI, 0.0005);  // the mean of |sin| is 2/pi
    std::fill(x.begin() + 133, x.begin() + 400, 0.0f);
    EXPECT_NEAR(medianLevel(x.data(), x.size(), 133), steady, 0.0005);
    EXPECT_EQ(medianLevel(x.data(), 100, 133), 0.0);
}

TEST(SoundChanges, GapsAreRunsOfExactZerosLongEnough) {
    std::vector<float> x = toneWithStep(4000, 4000, 0.02f, 0.02f, 25.0);  // zero at every period
    EXPECT_EQ(countGaps(x.data(), x.size(), 32), 0u);
    std::fill(x.begin() + 1000, x.begin() + 1031, 0.0f);  // 31: too short
    std::fill(x.begin() + 2000, x.begin() + 2032, 0.0f);
    std::fill(x.begin() + 3000, x.begin() + 3500, 0.0f);  // a long gap counts once
    EXPECT_EQ(countGaps(x.data(), x.size(), 32), 2u);
}

}  // namespace
