/*
 * Reduces a set of delays to nearest-rank figures, and forms every pairwise sum of two sets so
 * that two stages measured apart can be summarized as one path.
 */
#include "LatencyStats.h"

#include <algorithm>
#include <cmath>

namespace {
// Needs sorted, non-empty input: size() - 1 would wrap on an empty one. With 10 values, 0.5 gives
// index 4 and 0.99 gives ceil(9.9) = 10, so index 9.
double nearestRank(const std::vector<double>& sorted, double fraction) {
    const double rank = std::ceil(fraction * static_cast<double>(sorted.size()));
    const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}
}  // namespace

LatencySummary summarizeLatencies(std::vector<double> delaysMs) {
    LatencySummary summary;
    if (delaysMs.empty()) {
        return summary;
    }
    std::sort(delaysMs.begin(), delaysMs.end());
    summary.count = delaysMs.size();
    summary.median = nearestRank(delaysMs, 0.5);
    summary.p99 = nearestRank(delaysMs, 0.99);
    summary.worst = delaysMs.back();
    return summary;
}

std::vector<double> sumsOfPairs(const std::vector<double>& first,
                                const std::vector<double>& second) {
    std::vector<double> sums;
    sums.reserve(first.size() * second.size());
    for (double a : first) {
        for (double b : second) {
            sums.push_back(a + b);
        }
    }
    return sums;
}
