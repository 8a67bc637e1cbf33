/*
 * Draws flat shapes, bitmap text and a sphere in window coordinates, without a camera, then reads
 * pixels back at places worked out from the sizes drawn. Text is compared with the font's own
 * bitmap, pixel by pixel. A second viewport comes last, after the other probes, to show that
 * drawing coordinates follow it while probes stay in window coordinates.
 */
#include <cmath>
#include <string>

#include "BitmapFont8x13.h"
#include "scenes.h"

namespace {
// Pixels of every glyph cell of `text` drawn at (x, baseline y) that are not ink in
// `ink` where the font has ink and the background elsewhere.
int wrongTextPixels(const std::string& text, int x, int y, const ofColor& ink) {
    int wrong = 0;
    int line = 0, column = 0;
    for (char ch : text) {
        if (ch == '\n') {
            ++line;
            column = 0;
            continue;
        }
        int baseline = static_cast<int>(std::round(y + line * bitmap_font::kLineHeight));
        int top = baseline - bitmap_font::kAscent;
        // The table is indexed without a range check, so apart from newlines the text may hold
        // only characters the font has.
        const unsigned char* rows = bitmap_font::kGlyphs[ch - bitmap_font::kFirst];
        for (int r = 0; r < bitmap_font::kHeight; ++r) {
            for (int c = 0; c < bitmap_font::kWidth; ++c) {
                // The high bit is the leftmost pixel: column 0 tests 0x80, column 3 tests 0x10.
                bool isInk = (rows[r] & (0x80 >> c)) != 0;
                ofColor got = readPixel(x + column * bitmap_font::kWidth + c, top + r);
                wrong += near(got, isInk ? ink : kBackground, 1) ? 0 : 1;
            }
        }
        ++column;
    }
    return wrong;
}
}  // namespace

void sceneShapesAndText(Checker& check) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    check.expectEqual("window width from the framebuffer", ofGetWindowWidth(), kWidth);
    check.expectEqual("window height from the framebuffer", ofGetWindowHeight(), kHeight);

    ofFill();
    fill(kRed);
    ofRect(20, 20, 60, 40);
    ofNoFill();
    fill(kGreen);
    ofCircle(150, 50, 30);
    // Filling must be back on here, as the next circle is probed at its centre.
    ofFill();
    fill(kBlue);
    ofCircle(250, 50, 20);
    const ofColor textColor(255, 255, 255);
    fill(textColor);
    const std::string text = "Hg~\n@|";
    ofDrawBitmapString(text, 300, 100);

    ofSphereInstances dots(15, 1);
    // One unit is one pixel here: with radius 15 the probe 12 to the right hits the sphere and the
    // one 18 away misses.
    dots.append({60, 150, 0}, kYellow);
    dots.draw();

    expectPixels(check, {
                            {"background", 5, 5, kBackground, 1},
                            {"filled rect inside", 50, 40, kRed, 1},
                            {"filled rect ends at its edge", 82, 40, kBackground, 1},
                            {"outlined circle is hollow", 150, 50, kBackground, 1},
                            {"filled circle", 250, 50, kBlue, 1},
                            {"screen sphere centre", 60, 150, kYellow, 1},
                            {"screen sphere near its edge", 72, 150, kYellow, 1},
                            {"screen sphere ends at its radius", 78, 150, kBackground, 1},
                        });
    // Radius 30 about (150, 50) puts the ring at x = 180 and at y = 20.
    check.expectPixelNear("outlined circle ring", 180, 50, kGreen, 1);
    check.expectPixelNear("outlined circle ring, top", 150, 20, kGreen, 1);
    // Every pixel of every glyph cell: ink in the text colour, the rest untouched.
    check.expectEqual("bitmap text pixels off the font", wrongTextPixels(text, 300, 100, textColor),
                      0);

    // A viewport in the lower right: its own (0, 0) is its top-left corner.
    ofViewport(ofRectangle(240, 180, 240, 180));
    // Set up again for the new viewport, so the square covers window x 240 to 260 and y 180 to
    // 200, with (250, 190) at its middle.
    ofSetupScreen();
    fill(kGreen);
    ofRect(0, 0, 20, 20);
    ofViewport(ofRectangle(0, 0, kWidth, kHeight));
    ofSetupScreen();
    check.expectPixel("viewport rect at the viewport's corner", 250, 190, kGreen);
    check.expectPixel("viewport rect not at the window's corner", 10, 190, kBackground);
}
