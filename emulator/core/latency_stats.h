// Running figures of one measured stage: the last value and the median, 99th percentile and
// worst of the most recent samples. Not thread-safe: the owner copies a summary out.
#pragma once

#include <cstddef>
#include <vector>

namespace emulator {

// All -1 before the first sample.
struct LatencySummary {
    double lastMs = -1.0;
    double medianMs = -1.0;
    double p99Ms = -1.0;
    double worstMs = -1.0;
    std::size_t samples = 0;  // taken in all, also those that left the window
};

class LatencyStats {
public:
    static constexpr std::size_t kWindow = 256;

    // Negative or non-finite samples are ignored: a clock that stepped back measures nothing.
    void add(double ms);
    LatencySummary summary() const;

private:
    std::vector<double> ring_;  // the last kWindow samples
    std::size_t taken_ = 0;
    double last_ = -1.0;
};

}  // namespace emulator
