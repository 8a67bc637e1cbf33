/*
 * Turns pixels of the current GL frame into printed verdicts. The pixel checks take top-left
 * coordinates, fetch colours through readPixel, which flips y for OpenGL, and end in expect, which
 * prints and tallies. Whole frames stay bottom row first: snapshot captures them, compareFrames
 * counts over two of them, and savePpm turns the rows over as it writes.
 */
#include "check.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
std::string describe(const ofColor& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}
}  // namespace

void Checker::expect(const std::string& what, bool ok, const std::string& detail) {
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    failures_ += ok ? 0 : 1;
}

void Checker::expectPixel(const std::string& what, float x, float y, const ofColor& want,
                          int tolerance) {
    // floor, unlike a bare cast, keeps -0.5 out of pixel 0 by giving -1.
    int px = static_cast<int>(std::floor(x));
    int py = static_cast<int>(std::floor(y));
    ofColor got = readPixel(px, py);
    expect(what, near(got, want, tolerance),
           "at " + std::to_string(px) + "," + std::to_string(py) + " got " + describe(got) +
               ", want " + describe(want));
}

void Checker::expectPixelNear(const std::string& what, float x, float y, const ofColor& want,
                              int radius) {
    int cx = static_cast<int>(std::floor(x));
    int cy = static_cast<int>(std::floor(y));
    bool found = false;
    // Stops at the first match; radius 1 costs at most nine reads, each a separate glReadPixels.
    for (int dy = -radius; dy <= radius && !found; ++dy) {
        for (int dx = -radius; dx <= radius && !found; ++dx) {
            found = near(readPixel(cx + dx, cy + dy), want, 1);
        }
    }
    expect(what, found,
           (found ? "found " : "nothing like ") + describe(want) + " near " + std::to_string(cx) +
               "," + std::to_string(cy));
}

ofColor readPixel(int x, int y) {
    unsigned char rgba[4] = {};
    // OpenGL counts rows from the bottom, so y = 0 reads row 359.
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return ofColor(rgba[0], rgba[1], rgba[2]);
}

Frame snapshot() {
    Frame rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

void savePpm(const Frame& rgba, const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
        // PPM wants the top row first, which is the last one in the frame.
        for (int y = kHeight - 1; y >= 0; --y) {
            for (int x = 0; x < kWidth; ++x) {
                std::fwrite(&rgba[(static_cast<size_t>(y) * kWidth + x) * 4], 1, 3, f);
            }
        }
        std::fclose(f);
    }
}

bool near(const ofColor& a, const ofColor& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Both frames must have the same size, since a's length bounds the reads from b too.
FrameDiff compareFrames(const Frame& a, const Frame& b, const ofColor& background, int tolerance) {
    FrameDiff diff;
    const int bg[3] = {background.r, background.g, background.b};
    for (size_t p = 0; p < a.size(); p += 4) {
        bool ink = false, differs = false;
        for (size_t c = 0; c < 3; ++c) {
            // Ink is an exact test on either frame, so a pixel 2 off the background under
            // tolerance 3 is covered without differing.
            ink |= a[p + c] != bg[c] || b[p + c] != bg[c];
            differs |= std::abs(a[p + c] - b[p + c]) > tolerance;
        }
        diff.covered += ink ? 1 : 0;
        diff.differing += differs ? 1 : 0;
    }
    return diff;
}
