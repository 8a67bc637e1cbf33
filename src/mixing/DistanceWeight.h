// How loud a tree is heard at a distance d (world units) from the listener: a window that
// falls steeply to 0 at 500 units, over a near-field falloff.
#pragma once

#include "ofUtils.h"

// Closer than this the falloff would grow without bound (and divide by zero at 0), so a
// listener standing inside a tree hears it as if one unit away.
constexpr float kMinListenerDistance = 1.0f;

inline float distanceWeight(float d) {
    if (!(d > kMinListenerDistance)) {
        d = kMinListenerDistance;  // also catches NaN
    }
    float x = d / 500.f;
    float window = ofClamp(1.f - x * x * x * x, 0.f, 1.f);
    float gain = window * window;
    double dd = d;
    float denominator = static_cast<float>(0.01 * dd + 0.01 * dd * dd);
    return gain / denominator;
}
