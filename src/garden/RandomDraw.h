// The one way the application draws random numbers and reaches the garden's random stream
// (the C library's generator, reproduced without its lock by the kit). Seeding it
// (ofSeedRandom, at start-up or by a session) and reading its seed (ofGetRandomSeed) are the
// kit's. Main thread only; the order of draws is part of the behaviour.
#pragma once

#include <cstdint>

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

// The garden's stream itself: for work that takes a copy of it and hands the copy back
// when done (a growth step), or that draws from a stream it is given.
inline ofRandomStream& gardenRandom() {
    return ofGetRandomStream();
}

// Its whole state, saved with the garden, and put back when a garden is opened (false, and
// no change, for a state that is not valid).
inline ofRandomStream::State randomState() {
    return gardenRandom().state();
}
inline bool restoreRandomState(const ofRandomStream::State& state) {
    return gardenRandom().restore(state);
}

// The same draws from a given stream (the garden's or a copy of it, for work that takes a
// known stretch of the draws ahead of time: a growth step shared between threads).
inline int randomInt(ofRandomStream& stream) {
    return stream.next();
}
inline double randomDraw(ofRandomStream& stream) {
    return randomInt(stream) / kRandomMax;
}
// Moves past `count` draws without making them.
inline void skipDraws(ofRandomStream& stream, int count) {
    stream.discard(count);
}

// Draws read in place, for a loop that decides many at once without a test per draw: the
// raw words made but not yet drawn (drawsLeft of them), each drawnValue(word) as randomInt
// gives it; takeDraws(count) is the same as count randomInt calls.
inline const uint32_t* drawsAhead(const ofRandomStream& stream) {
    return stream.ahead();
}
inline int drawsLeft(const ofRandomStream& stream) {
    return stream.left();
}
inline int drawnValue(uint32_t word) {
    return static_cast<int>(word >> 1);
}
inline void takeDraws(ofRandomStream& stream, int count) {
    stream.take(count);
}

// Draws that change only how a frame looks (a singing tree's shiver). Whether they are made
// hangs on when the audio thread starts a note, so they come from a stream of their own and
// never shift the garden's draws; testApp::setup seeds it from the garden's seed.
namespace random_draw {
inline ofRandomStream lookStream;
}
inline void seedLookDraws(unsigned gardenSeed) {
    random_draw::lookStream.seed(gardenSeed ^ 0x9e3779b9u);
}
inline double lookDraw() {
    return random_draw::lookStream.next() / kRandomMax;
}
