/*
 * Converts colours from float channels and hex integers, and packs them into 32 bits.
 */
#include "ofColor.h"

namespace {
unsigned char truncateToByte(float v) {
    // NaN and out-of-range values pin to the ends instead of being undefined.
    if (!(v > 0.f)) {
        return 0;
    }
    // The fraction is dropped, not rounded: 254.9 gives 254.
    return v >= 255.f ? 255 : static_cast<unsigned char>(v);
}
}  // namespace

ofColor ofColor::fromFloats(float r_, float g_, float b_, float a_) {
    ofColor c;
    c.r = truncateToByte(r_);
    c.g = truncateToByte(g_);
    c.b = truncateToByte(b_);
    c.a = truncateToByte(a_);
    return c;
}

ofColor ofColor::fromHex(int rgb, int alpha) {
    // 0xff8000 gives red 255, green 128, blue 0.
    return ofColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
}

uint32_t ofColor::packed() const {
    // Red takes the lowest byte and alpha the highest, so little-endian memory holds r, g, b, a.
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
           (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) << 24);
}
