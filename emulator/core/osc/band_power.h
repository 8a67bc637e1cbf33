// Affect indices from EEG band powers and their fixed mapping to 0..1 scores.
#pragma once

namespace emulator {

// Band powers arrive as log10 of power (Bels); ratios need the power itself.
double powerFromBels(double bels);

// Pope, Bogart & Bartolome (1995): beta / (alpha + theta).
double engagementIndex(double alpha, double beta, double theta);
// Beta / alpha, an arousal index (e.g. Ramirez & Vamvakousis 2012).
double arousalIndex(double alpha, double beta);
// Davidson's frontal alpha asymmetry: ln(alpha at AF8, right) - ln(alpha at AF7, left). More
// alpha on the right means less right activity, read as approach: a positive mood.
double frontalAlphaAsymmetry(double alphaAF7, double alphaAF8);

// Logistic curves centred on typical resting values; see docs/osc-input.md.
constexpr double kEngagementCentre = 0.5;
constexpr double kArousalCentre = 0.7;
constexpr double kRatioSlope = 2.0;      // per unit of ln(index / centre)
constexpr double kAsymmetrySlope = 4.0;  // per unit of asymmetry

double logistic(double x);
double engagementScore(double engagementIndexValue);
double excitementScore(double arousalIndexValue);
double valenceScore(double asymmetry);

}  // namespace emulator
