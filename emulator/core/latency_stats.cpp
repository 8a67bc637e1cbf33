// Percentiles by sorting a copy of the window: 256 samples, read a few times a second.
#include "latency_stats.h"

#include <algorithm>
#include <cmath>

namespace emulator {

void LatencyStats::add(double ms) {
    if (!std::isfinite(ms) || ms < 0.0) {
        return;
    }
    if (ring_.size() < kWindow) {
        ring_.push_back(ms);
    } else {
        ring_[taken_ % kWindow] = ms;
    }
    ++taken_;
    last_ = ms;
}

LatencySummary LatencyStats::summary() const {
    LatencySummary summary;
    if (ring_.empty()) {
        return summary;
    }
    std::vector<double> sorted = ring_;
    std::sort(sorted.begin(), sorted.end());
    summary.lastMs = last_;
    summary.medianMs = sorted[sorted.size() / 2];
    summary.p99Ms = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    summary.worstMs = sorted.back();
    summary.samples = taken_;
    return summary;
}

}  // namespace emulator
