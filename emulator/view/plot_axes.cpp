// Ticks are computed as integer multiples so that rounding never adds or loses an end tick.
#include "plot_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace emulator::view {

// Does the arithmetic for plots without drawing anything. The step chosen here feeds ticksIn,
// PlotFrame::at turns a time and value into a pixel, and historyLine sends its samples through the
// same mapping, so curves and grid agree. Unusable input gives a step of 0, for which ticksIn
// returns no ticks.
double niceTickStep(double span, int maxIntervals) {
    if (!(span > 0.0) || maxIntervals <= 0 || !std::isfinite(span)) {
        return 0.0;
    }
    const double rough = span / maxIntervals;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Factors rise, so the first that fits is the smallest. Span 60 with 7 intervals gives power
    // 1; 5 would need 12 intervals, 10 needs 6 and is taken.
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = factor * power;
        if (span / step <= maxIntervals + 1e-9) {
            return step;
        }
    }
    return 10.0 * power;
}

std::vector<double> ticksIn(double low, double high, double step) {
    std::vector<double> ticks;
    if (!(step > 0.0) || !(high >= low)) {
        return ticks;
    }
    // Without the tolerance, 0.3 / 0.1 comes out just below 3 and floor would lose the tick at
    // 0.3.
    const double tolerance = step * 1e-9;
    const auto first = static_cast<long long>(std::ceil((low - tolerance) / step));
    const auto last = static_cast<long long>(std::floor((high + tolerance) / step));
    for (long long i = first; i <= last && ticks.size() < 1000; ++i) {
        ticks.push_back(static_cast<double>(i) * step);
    }
    return ticks;
}

std::string timeTickLabel(double seconds) {
    if (std::fabs(seconds) < 1e-9) {
        return "now";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

Point PlotFrame::at(double second, double value) const {
    const double timeSpan = lastSecond - firstSecond;
    const double valueSpan = highValue - lowValue;
    // An empty time span maps to the right edge and an empty value span to the bottom, which
    // avoids dividing by zero.
    const double across = timeSpan > 0.0 ? (second - firstSecond) / timeSpan : 1.0;
    const double up = valueSpan > 0.0 ? (value - lowValue) / valueSpan : 0.0;
    return {area.x + static_cast<float>(across) * area.width,
            area.bottom() - static_cast<float>(up) * area.height};
}

std::vector<Point> historyLine(const PlotFrame& frame, const std::vector<float>& samples,
                               double stepSeconds) {
    std::vector<Point> points;
    if (samples.empty() || !(stepSeconds > 0.0)) {
        return points;
    }
    const std::size_t newest = samples.size() - 1;
    const double span = frame.lastSecond - frame.firstSecond;
    // Both ends count, hence the + 1: 60 s at 0.05 s steps holds 1201 samples.
    const auto fitting = static_cast<std::size_t>(std::floor(span / stepSeconds + 1e-9)) + 1;
    const std::size_t first = samples.size() > fitting ? samples.size() - fitting : 0;
    points.reserve(samples.size() - first);
    for (std::size_t i = first; i < samples.size(); ++i) {
        // Counted back from the newest sample, so a short history fills just the right part of the
        // plot.
        const double second = frame.lastSecond - static_cast<double>(newest - i) * stepSeconds;
        const double sample = static_cast<double>(samples[i]);
        // Clamping would let NaN through; NaN and both infinities are drawn at the bottom instead.
        const double value = std::isfinite(sample)
                                 ? std::clamp(sample, frame.lowValue, frame.highValue)
                                 : frame.lowValue;
        points.push_back(frame.at(second, value));
    }
    return points;
}

}  // namespace emulator::view
