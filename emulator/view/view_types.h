// Plain shapes and colours of the service window's logic, free of any drawing library.
#pragma once

#include <cstdint>

namespace emulator::view {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// Window pixels, origin top-left, y down.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    float right() const { return x + width; }
    float bottom() const { return y + height; }
    bool contains(const Rect& other) const {
        return other.x >= x && other.y >= y && other.right() <= right() &&
               other.bottom() <= bottom();
    }
    bool overlaps(const Rect& other) const {
        return other.x < right() && x < other.right() && other.y < bottom() && y < other.bottom();
    }
};

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// The garden's score bar colours, so a score looks the same in the window and in the garden:
// excitement, engagement, valence.
constexpr Rgb kScoreColours[3] = {{15, 247, 25}, {50, 129, 255}, {247, 63, 104}};
constexpr const char* kScoreTitles[3] = {"Excitement", "Engagement", "Valence"};

}  // namespace emulator::view
