// The one way the model draws random numbers: the C library generator, seeded once at
// start-up by the kit. Main thread only; the order of draws is part of the behaviour.
#pragma once

#include <cstdlib>

// The generator's largest value, as a double for scaling.
constexpr double kRandomMax = 2147483647.0;

// A raw value, 0 to kRandomMax.
inline int randomInt() {
    return std::rand();
}

// A value between 0 and 1, in double precision.
inline double randomDraw() {
    return randomInt() / kRandomMax;
}
