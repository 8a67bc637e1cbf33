#include "ProbeTrials.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ScoreSender.h"
#include "ScreenProbe.h"
#include "SoundChanges.h"
#include "SoundTap.h"

namespace {

// Where the pointer goes, in window pixels. The start camera sees ground D units ahead at row
// 384 + 6651 / D: row 517 is about 50 units away (a tree there is heard), row 394 about 665
// (farther than 500: a tree there is silent but still counts in the mix's division).
constexpr int kBarX = 700, kBarY = 300;  // the bars over the sky, clear of the help text
constexpr int kNearX = 512, kNearY = 517;
constexpr int kFarX = 512, kFarY = 394;
// The valence bar is 10 px wide and score x 40 px long: 25 px down it shows only when high.
constexpr int kBarPixelX = kBarX + 5, kBarPixelY = kBarY + 25;
constexpr float kHigh = 0.9f, kLow = 0.1f;
constexpr int kColorTolerance = 4;
constexpr float kHeardThreshold = 0.001f;  // -60 dB of full scale
constexpr float kSilence = 1e-5f;
constexpr size_t kGapSamples = 32;  // exact zeros in a row that make a gap in a steady tone

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC on Linux, as monotonicNs()

void sleepMs(double ms) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms * 1000)));
}

double msSince(int64_t startNs, int64_t endNs) {
    return static_cast<double>(endNs - startNs) / 1e6;
}

// Waits until the recording holds the time t (ns) plus extraMs.
void waitForRecording(const SoundTap& tap, int64_t t, double extraMs) {
    const size_t want =
        tap.indexAt(t) + static_cast<size_t>(extraMs * SoundTap::kRate / 1000.0) + 1;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (tap.size() < want && Clock::now() < deadline) {
        if (tap.failed()) {
            throw std::runtime_error("the recording stopped");
        }
        sleepMs(2);
    }
}

// Waits for the first sound after the key pressed at t; its delay in ms, none after timeoutMs.
std::optional<double> waitForSound(const SoundTap& tap, int64_t t, double timeoutMs) {
    waitForRecording(tap, t, 0);
    const size_t from = tap.indexAt(t);
    const auto deadline = Clock::now() + std::chrono::microseconds(int64_t(timeoutMs * 1000));
    size_t scanned = from;
    while (Clock::now() < deadline) {
        const std::vector<float> fresh = tap.samples(scanned, tap.size());
        if (auto at = findFirstSound(fresh.data(), fresh.size(), 0, kHeardThreshold)) {
            return msSince(t, tap.timeOf(scanned + *at));
        }
        scanned += fresh.size();
        sleepMs(3);
    }
    return std::nullopt;
}

// Waits until the last 100 ms recorded are silent (none after 2 s).
bool waitForSilence(const SoundTap& tap) {
    const size_t span = SoundTap::kRate / 10;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
        const size_t end = tap.size();
        if (end > span) {
            const std::vector<float> last = tap.samples(end - span, end);
            if (!findFirstSound(last.data(), last.size(), 0, kSilence)) {
                return true;
            }
        }
        sleepMs(10);
    }
    return false;
}

// Plants a tree that holds one note for ever (excitement 0: every note lasts its whole step and
// is struck again; a rest in the first step keeps it silent, so such a tree is replaced), then
// grows it once so it sounds high (a short tree with two branches plays its top octave).
// Returns the window, a whole number of the tone's periods, for reading its level.
size_t plantSteadyTone(ScreenProbe& screen, ScoreSender& scores, const SoundTap& tap) {
    screen.pointTo(kNearX, kNearY);
    scores.sendAll(0, 0, 0.5f);
    sleepMs(400);
    for (int attempt = 0; attempt < 30; ++attempt) {
        const int64_t pressedAt = screen.tap("space");
        if (!waitForSound(tap, pressedAt, 1500)) {
            screen.tap("r");
            sleepMs(300);
            continue;
        }
        scores.send("engagement", 1);  // the next press grows the selected tree
        sleepMs(400);
        screen.tap("space");
        sleepMs(100);
        scores.send("engagement", 0);
        sleepMs(1500);  // the new octave begins at the tree's next step
        const int64_t now = monotonicNs();
        waitForRecording(tap, now, 0);
        const size_t end = tap.indexAt(now);
        const size_t span = SoundTap::kRate / 4;
        const std::vector<float> last = tap.samples(end - span, end);
        size_t crossings = 0;
        for (size_t i = 1; i < last.size(); ++i) {
            crossings += last[i - 1] < 0 && last[i] >= 0 ? 1 : 0;
        }
        if (crossings < 10 || meanLevel(last.data(), 0, last.size()) < kHeardThreshold) {
            screen.tap("r");
            sleepMs(300);
            continue;
        }
        const double period = static_cast<double>(last.size()) / static_cast<double>(crossings);
        const double periods = std::max(1.0, std::round(128.0 / period));
        std::cerr << "latency_probe: a steady tone of " << SoundTap::kRate / period << " Hz\n";
        return static_cast<size_t>(std::lround(periods * period));
    }
    throw std::runtime_error("no steady tone after 30 trees planted");
}

}  // namespace

void measureFrames(ScreenProbe& screen, ScoreSender& scores, int trials, std::mt19937& random,
                   LatencyResults& results) {
    screen.pointTo(kBarX, kBarY);
    scores.sendAll(kHigh, 0, kLow);
    sleepMs(800);
    const Rgb low = screen.pixel(kBarPixelX, kBarPixelY);
    scores.send("valence", kHigh);
    sleepMs(800);
    const Rgb high = screen.pixel(kBarPixelX, kBarPixelY);
    if (colorDistance(low, high) < 20) {
        throw std::runtime_error(
            "the valence bar did not follow the scores (is the garden "
            "connected to the service?)");
    }
    std::uniform_real_distribution<double> gapMs(20, 120);
    bool isHigh = true;
    for (int trial = 0; trial < trials; ++trial) {
        sleepMs(gapMs(random));  // spreads the packets over the service's and frames' phases
        isHigh = !isHigh;
        const Rgb want = isHigh ? high : low;
        const int64_t sentAt = scores.send("valence", isHigh ? kHigh : kLow);
        for (;;) {
            const Rgb now = screen.pixel(kBarPixelX, kBarPixelY);
            const int64_t seenAt = monotonicNs();
            if (colorDistance(now, want) <= kColorTolerance) {
                results.oscToFrame.push_back(msSince(sentAt, seenAt));
                break;
            }
            if (msSince(sentAt, seenAt) > 3000) {
                ++results.frameMisses;
                break;
            }
            sleepMs(0.3);
        }
    }
}

void measureFirstNotes(ScreenProbe& screen, ScoreSender& scores, const SoundTap& tap, int trials,
                       std::mt19937& random, LatencyResults& results) {
    screen.pointTo(kNearX, kNearY);
    // Excitement above 0.7: no rests, so a planted tree's first step is a note.
    scores.sendAll(kHigh, 0, 0.5f);
    sleepMs(400);
    waitForSilence(tap);
    // Up to a whole step of a young tree (100 buffers), so that keys fall at every phase of the
    // note grid and the wait for it is even, as for a user's keys.
    std::uniform_real_distribution<double> gapMs(0, 100 * 256 * 1000.0 / SoundTap::kRate);
    for (int trial = 0; trial < trials; ++trial) {
        sleepMs(gapMs(random));
        const int64_t pressedAt = screen.tap("space");
        if (auto delay = waitForSound(tap, pressedAt, 3000)) {
            results.keyToFirstNote.push_back(*delay);
        } else {
            ++results.noteMisses;
        }
        screen.tap("r");  // the planted tree is under the pointer, so selected: removed
        if (!waitForSilence(tap)) {
            throw std::runtime_error("the garden did not fall silent after r");
        }
    }
}

void measureMixChanges(ScreenProbe& screen, ScoreSender& scores, const SoundTap& tap, int trials,
                       std::mt19937& random, LatencyResults& results) {
    const size_t window = plantSteadyTone(screen, scores, tap);
    screen.pointTo(kFarX, kFarY);
    sleepMs(200);
    const size_t phaseStart = tap.size();
    std::uniform_real_distribution<double> gapMs(60, 160);
    const size_t before = SoundTap::kRate / 12;  // 83 ms of the level before the key
    for (int trial = 0; trial < trials; ++trial) {
        sleepMs(gapMs(random));
        // Planting a silent far tree halves the steady tone's share; removing it doubles it.
        const bool plant = trial % 2 == 0;
        LevelStep step;
        step.window = window;
        // Halved, or doubled, give or take: a gap (level 0) is neither.
        step.low = plant ? 0.3 : 1.4;
        step.high = plant ? 0.7 : 3.0;
        const int64_t pressedAt = screen.tap(plant ? "space" : "r");
        waitForRecording(tap, pressedAt, 0);
        const size_t from = std::max(tap.indexAt(pressedAt), before);
        const std::vector<float> lead = tap.samples(from - before, from);
        const double baseline = medianLevel(lead.data(), lead.size(), window);
        std::optional<double> delay;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (!delay && Clock::now() < deadline) {
            sleepMs(5);
            const std::vector<float> after = tap.samples(from, tap.size());
            if (auto at = findLevelStep(after.data(), after.size(), 0, baseline, step)) {
                delay = msSince(pressedAt, tap.timeOf(from + *at));
            }
        }
        if (delay) {
            results.keyToMixChange.push_back(*delay);
        } else {
            ++results.mixMisses;
            if (plant) {
                screen.tap("r");  // whatever happened, start the next pair from one tree
                sleepMs(500);
                ++trial;
            }
        }
    }
    const std::vector<float> phase = tap.samples(phaseStart, tap.size());
    results.steadyToneGaps = countGaps(phase.data(), phase.size(), kGapSamples);
    results.steadyToneSeconds = static_cast<double>(phase.size()) / SoundTap::kRate;
}
