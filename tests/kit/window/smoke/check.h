// The smoke test's check harness: one printed line per check, pixels read back from the
// frame being drawn (the back buffer) and whole frames compared.
#pragma once

#include <string>
#include <vector>

#include "ofColor.h"

// The window every scene draws in.
constexpr int kWidth = 480;
constexpr int kHeight = 360;

// An RGBA frame as read back, bottom row first.
using Frame = std::vector<unsigned char>;

class Checker {
public:
    int failures() const { return failures_; }

    void expect(const std::string& what, bool ok, const std::string& detail = "");

    template <typename T>
    void expectEqual(const std::string& what, T got, T want) {
        expect(what, got == want, "got " + std::to_string(got) + ", want " + std::to_string(want));
    }

    // The colour at window pixel (x, y), top-left origin.
    void expectPixel(const std::string& what, float x, float y, const ofColor& want,
                     int tolerance = 1);
    // Some pixel within `radius` of (x, y) has the colour (for thin lines).
    void expectPixelNear(const std::string& what, float x, float y, const ofColor& want,
                         int radius);

private:
    int failures_ = 0;
};

// Window pixel (x, y), top-left origin.
ofColor readPixel(int x, int y);
Frame snapshot();
void savePpm(const Frame& frame, const std::string& path);

bool near(const ofColor& a, const ofColor& b, int tolerance);

// Pixels where either frame differs from the background, and pixels where the two frames
// differ by more than `tolerance` in some channel.
struct FrameDiff {
    int covered = 0;
    int differing = 0;
};
FrameDiff compareFrames(const Frame& a, const Frame& b, const ofColor& background, int tolerance);
