// 8-bit and float RGBA colours.
#pragma once

#include <cstdint>

struct ofFloatColor {
    float r = 1, g = 1, b = 1, a = 1;
    ofFloatColor() = default;
    ofFloatColor(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const ofFloatColor& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
};

struct ofColor {
    unsigned char r = 255, g = 255, b = 255, a = 255;
    ofColor() = default;
    ofColor(int r_, int g_, int b_, int a_ = 255)
        : r(toByte(r_)), g(toByte(g_)), b(toByte(b_)), a(toByte(a_)) {}
    // Float channels on the 0-255 scale, truncated toward zero.
    static ofColor fromFloats(float r_, float g_, float b_, float a_ = 255.f);
    static ofColor fromHex(int rgb, int alpha = 255);

    ofFloatColor toFloat() const { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
    uint32_t packed() const;  // r in the lowest byte, as the GPU reads RGBA8
    bool operator==(const ofColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

private:
    static unsigned char toByte(int v) {
        return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
};
