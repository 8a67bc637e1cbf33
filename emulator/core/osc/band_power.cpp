// The formulas behind the band-power preset, kept free of any input handling.
#include "band_power.h"

#include <cmath>

namespace emulator {

// Turns band powers into scores in two steps: an index or asymmetry is computed from the powers,
// then a logistic curve maps it into the range 0 to 1.
double powerFromBels(double bels) {
    return std::pow(10.0, bels);
}

double engagementIndex(double alpha, double beta, double theta) {
    return beta / (alpha + theta);
}

double arousalIndex(double alpha, double beta) {
    return beta / alpha;
}

double frontalAlphaAsymmetry(double alphaAF7, double alphaAF8) {
    // Equal powers give 0, and a larger alphaAF8 gives a positive result.
    return std::log(alphaAF8) - std::log(alphaAF7);
}

double logistic(double x) {
    return 1.0 / (1.0 + std::exp(-x));
}

double engagementScore(double engagementIndexValue) {
    // An index at the centre gives log 1 = 0 and so a score of 0.5; double and half the centre lie
    // equally far from it.
    return logistic(kRatioSlope * std::log(engagementIndexValue / kEngagementCentre));
}

double excitementScore(double arousalIndexValue) {
    return logistic(kRatioSlope * std::log(arousalIndexValue / kArousalCentre));
}

double valenceScore(double asymmetry) {
    return logistic(kAsymmetrySlope * asymmetry);
}

}  // namespace emulator
