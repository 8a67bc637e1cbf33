// Sensor places follow the 10-20 system: AF7 and AF8 on the forehead either side of the
// midline, TP9 and TP10 behind the ears.
#include "head_geometry.h"

#include <algorithm>

namespace emulator::view {
namespace {

// In head radii from the centre, y down.
constexpr std::array<Point, 4> kSensorPlaces = {Point{-0.93f, 0.30f}, Point{-0.50f, -0.78f},
                                                Point{0.50f, -0.78f}, Point{0.93f, 0.30f}};

}  // namespace

HeadShape headShapeIn(const Rect& area) {
    HeadShape head;
    // Width: the head, the ears and the sensors sticking out (2.5 radii); height: the nose
    // above and a label line under the lowest sensors (2.7 radii).
    head.radius = std::max(0.0f, std::min(area.width / 2.5f, area.height / 2.7f));
    head.centre = {area.x + area.width / 2.0f, area.y + 1.25f * head.radius};
    head.sensorRadius = 0.2f * head.radius;
    for (std::size_t i = 0; i < kSensorPlaces.size(); ++i) {
        head.sensors[i] = {head.centre.x + kSensorPlaces[i].x * head.radius,
                           head.centre.y + kSensorPlaces[i].y * head.radius};
    }
    return head;
}

}  // namespace emulator::view
