// Draws the live latency table and the rate and smoothing lines under it.
#pragma once

#include <string>
#include <vector>

#include "latency_rows.h"
#include "view_types.h"

struct ImFont;

namespace emulator::view {

void drawLatencyTable(const Rect& area, const std::vector<LatencyRow>& rows,
                      const std::vector<std::string>& notes, ImFont* titleFont);

}  // namespace emulator::view
