// The arithmetic of a score plot: tick spacing, where a time and value land in the plot, the
// labels of the time axis and the line through a history of samples.
#pragma once

#include <string>
#include <vector>

#include "view_types.h"

namespace emulator::view {

// The smallest step of 1, 2, 2.5 or 5 times a power of ten that cuts span into at most
// maxIntervals intervals; 0 when span or maxIntervals is not positive.
double niceTickStep(double span, int maxIntervals);
// Every multiple of step from low to high, both ends included when they are multiples.
std::vector<double> ticksIn(double low, double high, double step);
// "now" for 0, else "-10 s", "-2.5 s".
std::string timeTickLabel(double seconds);

// Maps seconds (before now, so negative) and score values to pixels of `area`: time runs left
// to right up to now at the right edge, values bottom to top.
struct PlotFrame {
    Rect area;
    double firstSecond = -60.0;
    double lastSecond = 0.0;
    double lowValue = 0.0;
    double highValue = 1.0;

    Point at(double second, double value) const;
};

// The points of a history whose last sample is now and whose samples are stepSeconds apart;
// samples before the frame's first second are left out, values are clamped to the frame.
std::vector<Point> historyLine(const PlotFrame& frame, const std::vector<float>& samples,
                               double stepSeconds);

}  // namespace emulator::view
