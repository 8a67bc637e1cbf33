// Median, p99 and worst of a set of measured delays, as the latency probe reports them.
#pragma once

#include <cstddef>
#include <vector>

struct LatencySummary {
    size_t count = 0;
    double median = 0;  // all in milliseconds
    double p99 = 0;
    double worst = 0;
};

// Nearest-rank percentiles: every figure is one of the measured values. An empty set gives
// count 0 and zeros.
LatencySummary summarizeLatencies(std::vector<double> delaysMs);

// The delays of a path made of two stages measured apart, each pair of one from each: the
// distribution of their sum when the stages are independent.
std::vector<double> sumsOfPairs(const std::vector<double>& first,
                                const std::vector<double>& second);
