// The one way the model draws random numbers: the C library generator, seeded once at
// start-up, scaled to 0..1 in double precision. Main thread only.
#pragma once

#include <cstdlib>

inline double randomDraw() {
    return std::rand() / 2147483647.0;
}
