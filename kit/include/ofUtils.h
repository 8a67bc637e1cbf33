// Small helpers: number formatting, clamping, random seeding.
#pragma once

#include <sstream>
#include <string>

// Formats as a default-configured output stream does (six significant digits).
template <typename T>
std::string ofToString(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

inline float ofClamp(float value, float lo, float hi) {
    return value < lo ? lo : (value > hi ? hi : value);
}

// Seeds the random stream (and the C library generator) from seconds ^ microseconds ^
// process id.
void ofSeedRandomFromClock();
