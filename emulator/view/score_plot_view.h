// Draws one score's last minute: a value grid, a time axis, the raw line thin and the smoothed
// line thick over it, and the present values as a title.
#pragma once

#include <vector>

#include "view_types.h"

struct ImDrawList;
struct ImFont;

namespace emulator::view {

struct ScorePlotData {
    const char* title = "";
    Rgb colour;
    const std::vector<float>* raw = nullptr;
    const std::vector<float>* smoothed = nullptr;
    float rawNow = 0.0f;
    float smoothedNow = 0.0f;
    bool hasData = true;        // false: the score holds, and the title says so
    double stepSeconds = 0.05;  // between samples
};

void drawScorePlot(ImDrawList& draw, const Rect& area, const ScorePlotData& data,
                   ImFont* titleFont);

}  // namespace emulator::view
