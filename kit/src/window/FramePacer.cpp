#include "FramePacer.h"

#include <algorithm>

namespace {
// A throttling swap makes frames last about one refresh period; jitter stays well above this.
constexpr double kThrottledShare = 0.75;
constexpr double kSmoothing = 0.1;
}  // namespace

FramePacer::FramePacer(double refreshHz, double targetHz)
    : refreshPeriod_(1.0 / (refreshHz > 0 ? refreshHz : 60.0)),
      targetPeriod_(1.0 / (targetHz > 0 ? targetHz : 60.0)) {}

double FramePacer::sleepAfter(double busySeconds) {
    // Smoothed, so one quick or slow frame does not flip the decision.
    smoothedBusy_ = smoothedBusy_ < 0 ? busySeconds
                                      : smoothedBusy_ + kSmoothing * (busySeconds - smoothedBusy_);
    throttled_ = smoothedBusy_ >= kThrottledShare * refreshPeriod_;
    if (throttled_) {
        return 0.0;
    }
    return std::max(0.0, targetPeriod_ - busySeconds);
}
