// Where the head outline and its four sensors sit in a rectangle: the head seen from above,
// nose up, so the wearer's left is on the left of the picture.
#pragma once

#include <array>

#include "view_types.h"

namespace emulator::view {

// The sensors in the order a headset reports them: TP9, AF7, AF8, TP10.
constexpr std::array<const char*, 4> kSensorNames = {"TP9", "AF7", "AF8", "TP10"};

struct HeadShape {
    Point centre;
    float radius = 0.0f;
    std::array<Point, 4> sensors;  // centres, in kSensorNames order
    float sensorRadius = 0.0f;
};

// The largest head that leaves room in `area` for the nose, the ears and a label under each
// sensor.
HeadShape headShapeIn(const Rect& area);

}  // namespace emulator::view
