// Where the service window puts its parts: the head with the contact sensors and the latency
// table on the left, the controls and the three score plots on the right.
#pragma once

#include <array>

#include "view_types.h"

namespace emulator::view {

struct ServiceLayout {
    Rect head;
    Rect latency;
    Rect controls;
    std::array<Rect, 3> plots;  // excitement, engagement, valence, top to bottom
};

// Lines the controls take (server and clients, three sliders, OSC status, rates, the profile
// file and the baseline button), so the plots start below them.
constexpr float kControlLines = 8.0f;

// For a window of width x height pixels and a line of text lineHeight pixels high. Parts never
// overlap and stay inside the window; a window too small for them gets empty parts, not
// negative ones.
ServiceLayout serviceLayout(float width, float height, float lineHeight);

}  // namespace emulator::view
