// The one way the application draws random numbers: the C library's generator, reproduced
// without its lock by the kit and seeded once at start-up. Main thread only; the order of
// draws is part of the behaviour.
#pragma once

#include "ofRandom.h"

// The generator's largest value, as a double for scaling.
constexpr double kRandomMax = 2147483647.0;

// A raw value, 0 to kRandomMax.
inline int randomInt() {
    return ofGetRandomStream().next();
}

// A value between 0 and 1, in double precision.
inline double randomDraw() {
    return randomInt() / kRandomMax;
}

// The same from a copy of the stream, for work that takes a known stretch of the draws
// ahead of time (a growth step shared between threads).
inline int randomInt(ofRandomStream& stream) {
    return stream.next();
}
inline double randomDraw(ofRandomStream& stream) {
    return randomInt(stream) / kRandomMax;
}

// Draws that change only how a frame looks (a singing tree's shiver). Whether they are made
// hangs on when the audio thread starts a note, so they come from a stream of their own and
// never shift the garden's draws; testApp::setup seeds it from the garden's seed.
namespace randomdraw {
inline ofRandomStream lookStream;
}
inline void seedLookDraws(unsigned gardenSeed) {
    randomdraw::lookStream.seed(gardenSeed ^ 0x9e3779b9u);
}
inline double lookDraw() {
    return randomdraw::lookStream.next() / kRandomMax;
}
