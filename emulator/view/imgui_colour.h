// From the view logic's colours to Dear ImGui's packed ones.
#pragma once

#include <imgui.h>

#include "view_types.h"

namespace emulator::view {

inline ImU32 packed(Rgb colour, int alpha = 255) {
    return IM_COL32(colour.r, colour.g, colour.b, alpha);
}
inline ImVec2 imVec(Point point) {
    return {point.x, point.y};
}

}  // namespace emulator::view
