// The probe's three timed measures on the running garden: OSC score -> drawn frame, key -> first
// note heard, key -> change in the mix. Each appends its delays (ms) to LatencyResults.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

class ScoreSender;
class ScreenProbe;
class SoundTap;

struct LatencyResults {
    std::vector<double> oscToFrame;
    std::vector<double> keyToFirstNote;
    std::vector<double> keyToMixChange;
    int frameMisses = 0, noteMisses = 0, mixMisses = 0;
    size_t steadyToneGaps = 0;  // gaps in the steady tone while the mix changes were timed
    double steadyToneSeconds = 0;
};

void measureFrames(ScreenProbe& screen, ScoreSender& scores, int trials, std::mt19937& random,
                   LatencyResults& results);
void measureFirstNotes(ScreenProbe& screen, ScoreSender& scores, const SoundTap& tap, int trials,
                       std::mt19937& random, LatencyResults& results);
void measureMixChanges(ScreenProbe& screen, ScoreSender& scores, const SoundTap& tap, int trials,
                       std::mt19937& random, LatencyResults& results);
