// Draws the head outline seen from above with its four contact sensors, coloured and named.
#pragma once

#include <array>

#include "contact_level.h"
#include "view_types.h"

struct ImDrawList;
struct ImFont;

namespace emulator::view {

void drawContactHead(ImDrawList& draw, const Rect& area, const std::array<ContactLevel, 4>& levels,
                     ImFont* titleFont);

}  // namespace emulator::view
