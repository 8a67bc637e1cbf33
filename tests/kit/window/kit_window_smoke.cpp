// Runs the real window backend: draws known scenes, reads the pixels back and checks them,
// then checks the input and exit paths that run_smoke.sh drives from outside.
//   kit_window_smoke draw    scenes, then input from xdotool until Escape
//   kit_window_smoke signal  runs until SIGTERM/SIGINT
//   kit_window_smoke close   asks the window to close after a few frames
// Prints one line per check and RESULT=PASS or RESULT=FAIL; exits 0 only on PASS.
#include <GLFW/glfw3.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BitmapFont8x13.h"
#include "ofGLRenderer.h"
#include "ofMain.h"

namespace {

// Opens a real window and runs SmokeApp in it. In draw mode each of the first frames plays one
// entry of kScenes, which draws and then reads its pixels back through the shared Checker before
// the frame is shown. After the scenes the app prints READY and records keys and mouse events
// until Escape, when checkInput() compares them with the expected list. exit() prints the result
// and turns failures into a nonzero status. Scenes share one renderer, so a scene that changes the
// sphere options puts the defaults back before it ends.
constexpr int kWidth = 480;
constexpr int kHeight = 360;

std::string describe(const ofColor& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Compares channel by channel with the bound included: at tolerance 1, 254 passes for 255 and 253
// does not. Alpha is not compared.
bool near(const ofColor& a, const ofColor& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Collects check results; pixels are read from the frame being drawn (the back buffer).
class Checker {
public:
    int failures() const { return failures_; }

    // A failed check is counted and printed but stops nothing, so the rest of the scene still
    // reports.
    void expect(const std::string& what, bool ok, const std::string& detail = "") {
        std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
                    detail.c_str());
        failures_ += ok ? 0 : 1;
    }

    // Both values share the type T, so callers comparing 64-bit counters write uint64_t{3}; a
    // plain 3 would not compile.
    template <typename T>
    void expectEqual(const std::string& what, T got, T want) {
        expect(what, got == want, "got " + std::to_string(got) + ", want " + std::to_string(want));
    }

    static ofColor pixel(int x, int y) {
        unsigned char rgba[4] = {};
        // OpenGL counts rows from the bottom, so the top row, y = 0, is read as row 359.
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return ofColor(rgba[0], rgba[1], rgba[2]);
    }

    // The colour at window pixel (x, y), top-left origin.
    void expectPixel(const std::string& what, float x, float y, const ofColor& want,
                     int tolerance = 1) {
        // Floor, not a plain cast: -0.5 becomes -1 and not 0, so a point just off the window is
        // not mistaken for its edge pixel.
        int px = static_cast<int>(std::floor(x));
        int py = static_cast<int>(std::floor(y));
        ofColor got = pixel(px, py);
        expect(what, near(got, want, tolerance),
               "at " + std::to_string(px) + "," + std::to_string(py) + " got " + describe(got) +
                   ", want " + describe(want));
    }

    // Some pixel within `radius` of (x, y) has the colour (for thin lines).
    void expectPixelNear(const std::string& what, float x, float y, const ofColor& want,
                         int radius) {
        int cx = static_cast<int>(std::floor(x));
        int cy = static_cast<int>(std::floor(y));
        bool found = false;
        // Both loops stop at the first match. A radius of 1 looks at up to 9 pixels.
        for (int dy = -radius; dy <= radius && !found; ++dy) {
            for (int dx = -radius; dx <= radius && !found; ++dx) {
                found = near(pixel(cx + dx, cy + dy), want, 1);
            }
        }
        expect(what, found,
               (found ? "found " : "nothing like ") + describe(want) + " near " +
                   std::to_string(cx) + "," + std::to_string(cy));
    }

    static std::vector<unsigned char> snapshot() {
        // Rows stay in OpenGL's order, bottom first. That does not matter when two snapshots are
        // compared, but saveFrame() has to turn them over.
        std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

private:
    int failures_ = 0;
};

// The GL renderer the window installed, or nullptr after a failed check.
ofGLRenderer* installedRenderer(Checker& check) {
    // Casting the pointer gives nullptr for another kind of renderer, where casting the reference
    // would throw. The scenes that call this return early on nullptr, leaving one failure behind.
    auto* renderer = dynamic_cast<ofGLRenderer*>(&ofGetRenderer());
    check.expect("the window installed the GL renderer", renderer != nullptr);
    return renderer;
}

// Window pixel of a world point as seen by a camera over the whole window.
ofVec3f toWindow(const ofCamera& camera, const ofVec3f& world) {
    // This must be the rectangle the scenes pass to camera.begin(), as the projection depends on
    // its shape.
    ofRectangle viewport(0, 0, kWidth, kHeight);
    ofVec3f ndc = camera.getModelViewProjectionMatrix(viewport).transformPoint(world);
    // Normalised coordinates run from -1 to 1 with y up, window pixels from the top left with y
    // down. So (0.5, 0.5) becomes x = 1.5 * 0.5 * 480 = 360 and y = 0.5 * 0.5 * 360 = 90.
    return {(ndc.x + 1.f) * 0.5f * kWidth, (1.f - ndc.y) * 0.5f * kHeight, ndc.z};
}

// Pixels where two frames differ by more than `tolerance` in some channel, and pixels
// where either frame differs from the background.
struct FrameDiff {
    int covered = 0;
    int differing = 0;
};

FrameDiff compareFrames(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                        const ofColor& background, int tolerance) {
    FrameDiff diff;
    const int bg[3] = {background.r, background.g, background.b};
    // Both frames must have the same size. A pixel counts as covered on the slightest difference
    // from the background, but as differing only beyond the tolerance, so at tolerance 8 a channel
    // that is off by 8 still matches. Alpha is skipped.
    for (size_t p = 0; p < a.size(); p += 4) {
        bool ink = false, differs = false;
        for (size_t c = 0; c < 3; ++c) {
            ink |= a[p + c] != bg[c] || b[p + c] != bg[c];
            differs |= std::abs(a[p + c] - b[p + c]) > tolerance;
        }
        diff.covered += ink ? 1 : 0;
        diff.differing += differs ? 1 : 0;
    }
    return diff;
}

const ofColor kBackground(30, 60, 90);
const ofColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);
// kWhite is a light grey, 200 in each channel, and the blended colour expected in sceneDepth() is
// worked out from it.
const ofColor kWhite(200, 200, 200), kBlack(0, 0, 0);

// Sets the current colour, alpha included. Whether shapes are filled or outlined is up to ofFill()
// and ofNoFill().
void fill(const ofColor& c) {
    ofSetColor(c.r, c.g, c.b, c.a);
}

// The mesh has no colours of its own, so it is drawn in the current colour unless the caller adds
// some.
ofMesh triangle(const ofVec3f& a, const ofVec3f& b, const ofVec3f& c) {
    ofMesh m;
    for (const ofVec3f& v : {a, b, c}) {
        m.addVertex(v);
    }
    m.addTriangle(0, 1, 2);
    return m;
}

// Shapes and text in window pixels, a sub-viewport, and screen-space spheres.
void scene2d(Checker& check) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    check.expectEqual("window width from the framebuffer", ofGetWindowWidth(), kWidth);
    check.expectEqual("window height from the framebuffer", ofGetWindowHeight(), kHeight);

    ofFill();
    fill(kRed);
    ofRect(20, 20, 60, 40);
    ofNoFill();
    fill(kGreen);
    ofCircle(150, 50, 30);
    ofFill();
    fill(kBlue);
    ofCircle(250, 50, 20);
    fill(ofColor(255, 255, 255));
    const std::string text = "Hg~\n@|";
    ofDrawBitmapString(text, 300, 100);

    // Drawn without a camera, so the radius is 15 window pixels. The checks at x = 72 and x = 78
    // are 12 and 18 from the centre, one on each side of the edge.
    ofSphereInstances dots(15, 1);
    dots.append({60, 150, 0}, kYellow);
    dots.draw();

    check.expectPixel("background", 5, 5, kBackground);
    check.expectPixel("filled rect inside", 50, 40, kRed);
    check.expectPixel("filled rect ends at its edge", 82, 40, kBackground);
    check.expectPixel("outlined circle is hollow", 150, 50, kBackground);
    // The ring passes through x = 150 + 30 = 180. A thin line may land on either neighbouring
    // pixel, so a search of radius 1 is used.
    check.expectPixelNear("outlined circle ring", 180, 50, kGreen, 1);
    check.expectPixelNear("outlined circle ring, top", 150, 20, kGreen, 1);
    check.expectPixel("filled circle", 250, 50, kBlue);
    check.expectPixel("screen sphere centre", 60, 150, kYellow);
    check.expectPixel("screen sphere near its edge", 72, 150, kYellow);
    check.expectPixel("screen sphere ends at its radius", 78, 150, kBackground);

    // Every pixel of every glyph cell: ink in the text colour, the rest untouched.
    int wrong = 0;
    int line = 0, column = 0;
    for (char ch : text) {
        if (ch == '\n') {
            ++line;
            column = 0;
            continue;
        }
        // The y given to ofDrawBitmapString() is the baseline of the first line, so a cell starts
        // kAscent above it. The '\n' in the text makes this check the line step and the return to
        // column 0 too.
        int baseline = static_cast<int>(std::round(100 + line * bitmapfont::kLineHeight));
        int top = baseline - bitmapfont::kAscent;
        // The table begins at the character kFirst, so the text may hold only characters that the
        // table has, apart from the newline handled above.
        const unsigned char* rows = bitmapfont::kGlyphs[ch - bitmapfont::kFirst];
        for (int r = 0; r < bitmapfont::kHeight; ++r) {
            for (int c = 0; c < bitmapfont::kWidth; ++c) {
                // A row of a glyph is one byte with its leftmost pixel in the top bit: c = 0 tests
                // 0x80 and c = 7 tests 0x01.
                bool ink = (rows[r] & (0x80 >> c)) != 0;
                ofColor got = Checker::pixel(300 + column * bitmapfont::kWidth + c, top + r);
                wrong += near(got, ink ? ofColor(255, 255, 255) : kBackground, 1) ? 0 : 1;
            }
        }
        ++column;
    }
    check.expectEqual("bitmap text pixels off the font", wrong, 0);

    // A viewport in the lower right: its own (0, 0) is its top-left corner.
    ofViewport(ofRectangle(240, 180, 240, 180));
    // Sets up pixel coordinates for the new viewport. The rect from (0, 0) to (20, 20) then covers
    // window pixels 240 to 260 across and 180 to 200 down, with (250, 190) in its middle.
    ofSetupScreen();
    fill(kGreen);
    ofRect(0, 0, 20, 20);
    // The whole window is put back so that the smaller viewport does not carry over into later
    // drawing.
    ofViewport(ofRectangle(0, 0, kWidth, kHeight));
    ofSetupScreen();
    check.expectPixel("viewport rect at the viewport's corner", 250, 190, kGreen);
    check.expectPixel("viewport rect not at the window's corner", 10, 190, kBackground);
}

// Meshes through a camera: per-vertex colours, the current colour, strips.
void sceneMeshes(Checker& check) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    ofCamera camera;
    camera.setPosition(0, 0, 300);
    camera.lookAt({0, 0, 0});
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));

    ofMesh coloured;
    const ofVec3f corners[6] = {{-100, -50, 0}, {-20, -50, 0}, {-60, 50, 0},
                                {20, -50, 0},   {100, -50, 0}, {60, 50, 0}};
    // The triangles share no vertex, so each has one flat colour: vertices 0 to 2 are blue and 3
    // to 5 yellow.
    for (int i = 0; i < 6; ++i) {
        coloured.addVertex(corners[i]);
        coloured.addColor((i < 3 ? kBlue : kYellow).toFloat());
        coloured.addIndex(static_cast<ofIndexType>(i));
    }
    fill(kRed);  // ignored: the mesh has its own colours
    coloured.draw();

    ofMesh blended = triangle({-60, 60, 0}, {60, 60, 0}, {0, 140, 0});
    blended.addColor(kRed.toFloat());
    blended.addColor(kGreen.toFloat());
    blended.addColor(kBlue.toFloat());
    blended.draw();

    ofMesh plain = triangle({-150, -120, 0}, {-90, -120, 0}, {-120, -60, 0});
    fill(ofColor(255, 0, 255));
    plain.draw();

    ofMesh strip = ofMesh::plane(80, 40, 2, 2);
    fill(ofColor(0, 255, 255));
    ofPushMatrix();
    ofTranslate(100, -100, 0);
    strip.draw();
    ofPopMatrix();
    camera.end();

    // Probes near the triangles' centroids, at y = -50 / 3, keep well away from the edges.
    ofVec3f left = toWindow(camera, {-60, -16, 0});
    ofVec3f right = toWindow(camera, {60, -16, 0});
    // The centroid of the blended triangle: y = (60 + 60 + 140) / 3 = 86.7. Red, green and blue
    // weigh a third each there, so each channel is 255 / 3 = 85.
    ofVec3f mixed = toWindow(camera, {0, 86.7f, 0});
    ofVec3f plainAt = toWindow(camera, {-120, -100, 0});
    check.expectPixel("per-vertex colours, first triangle", left.x, left.y, kBlue);
    check.expectPixel("per-vertex colours, second triangle", right.x, right.y, kYellow);
    check.expectPixel("per-vertex colours blend inside a triangle", mixed.x, mixed.y,
                      ofColor(85, 85, 85), 6);
    check.expectPixel("mesh without colours takes the current colour", plainAt.x, plainAt.y,
                      ofColor(255, 0, 255));
    // After the translation the plane spans x from 60 to 140 and y from -120 to -80. The probes
    // are its middle and points near two opposite corners, which a missing triangle would leave
    // uncovered.
    for (ofVec3f at : {ofVec3f(70, -110, 0), ofVec3f(130, -90, 0), ofVec3f(100, -100, 0)}) {
        ofVec3f p = toWindow(camera, at);
        check.expectPixel("triangle strip covers its plane", p.x, p.y, ofColor(0, 255, 255));
    }
}

// Spheres against a ground quad and each other: the depth they write is the hit's.
void sceneDepth(Checker& check) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    ofCamera camera;
    camera.setPosition(0, 0, 300);
    camera.lookAt({0, 0, 0});
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();

    ofMesh ground = ofMesh::plane(400, 300, 1, 1);
    fill(kWhite);
    ground.draw();

    // The ground lies at z = 0 and the radius is 30, so the green sphere reaches z = 15 and the
    // blue one only z = -10.
    ofSphereInstances spheres(30, 2);
    spheres.append({-100, 0, 0}, kRed);    // half through the ground
    spheres.append({0, 0, -15}, kGreen);   // only its cap shows through
    spheres.append({100, 0, -40}, kBlue);  // wholly behind the ground
    ofSphereInstances glass(20, 2);
    glass.append({0, 90, 30}, ofColor(255, 255, 0, 128));
    // The translucent sphere is drawn after the ground, since blending needs the colour behind it
    // to be there already.
    spheres.draw();
    glass.draw();

    // In front of the ground but behind the red sphere's middle.
    ofMesh card = ofMesh::plane(60, 40, 1, 1);
    // At the card's depth, z = 20, the red sphere is sqrt(900 - 400) = 22.4 wide to each side, and
    // the card 30. So the sphere must show in the middle of the card, and the card around it. This
    // fails if the sphere writes the depth of a flat quad instead of its surface.
    fill(kBlack);
    ofPushMatrix();
    ofTranslate(-100, 0, 20);
    card.draw();
    ofPopMatrix();
    camera.end();
    ofDisableDepthTest();

    struct Probe {
        const char* what;
        ofVec3f world;
        ofColor want;
        int tolerance;
    };
    // Points are given in the world and projected by toWindow(). The green cap meets the ground at
    // a radius of sqrt(900 - 225) = 26, so at y = 28 the ground shows. The translucent yellow has
    // alpha 128 / 255 over grey 200: red and green become 255 * 0.502 + 200 * 0.498 = 228, and
    // blue 200 * 0.498 = 100.
    const Probe probes[] = {
        {"sphere front in front of a later quad", {-100, 0, 30}, kRed, 1},
        {"later quad in front of the sphere's flank", {-74, 0, 15}, kBlack, 1},
        {"sphere beside its silhouette leaves the ground", {-100, 34, 0}, kWhite, 1},
        {"sphere cap through the ground", {0, 0, 15}, kGreen, 1},
        {"sphere flank under the ground", {0, 28, -4}, kWhite, 1},
        {"sphere behind the ground is hidden", {100, 0, -10}, kWhite, 1},
        {"translucent sphere blends over the ground", {0, 90, 50}, ofColor(228, 228, 100), 3},
    };
    for (const Probe& p : probes) {
        ofVec3f at = toWindow(camera, p.world);
        check.expectPixel(p.what, at.x, at.y, p.want, p.tolerance);
    }
}

// An off-axis sphere close to the eye: its silhouette is a stretched ellipse, wider than
// the sphere's radius seen at its centre's depth. And the eye inside a sphere.
void sceneSilhouette(Checker& check) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    ofCamera camera;  // at the origin looking down -z: world and eye coordinates agree
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    // Close enough that the tangent cone is 9% wider than the radius at the centre; off to
    // the side, where a square quad is no wider than its half-size.
    const ofVec3f centre(10, 0, -60);
    const float radius = 24;
    ofSphereInstances sphere(radius, 2);
    sphere.append(centre, kRed);
    sphere.draw();
    camera.end();
    ofDisableDepthTest();

    // The ray grazing the sphere farthest from the view axis.
    const ofVec3f axis(0, 0, -1);
    // The part of toCentre at right angles to the axis gives the direction in which the silhouette
    // reaches farthest. It needs a centre off the axis; on the axis that part would be zero and
    // have no direction.
    ofVec3f toCentre = centre.getNormalized();
    ofVec3f outward = (toCentre - axis * toCentre.dot(axis)).getNormalized();
    // The angle from the axis to the centre plus half the angle of the tangent cone: about 9.5 +
    // 23.2 = 32.7 degrees here.
    float angle = std::acos(toCentre.dot(axis)) + std::asin(radius / centre.length());
    ofVec3f graze = axis * std::cos(angle) + outward * std::sin(angle);
    // graze is a direction, but it can be projected as a point: the eye is at the origin, so all
    // points along that ray land on the same pixel.
    ofVec3f edge = toWindow(camera, graze);
    ofVec3f middle = toWindow(camera, centre);
    ofVec3f inward = (middle - edge).getNormalized();
    // Stepping 2.5 pixels to either side keeps both probes off the edge pixels themselves, where
    // rounding could decide the colour.
    ofVec3f inside = edge + inward * 2.5f;
    ofVec3f outside = edge - inward * 2.5f;
    check.expectPixel("off-axis sphere centre", middle.x, middle.y, kRed);
    check.expectPixel("off-axis sphere just inside its far silhouette", inside.x, inside.y, kRed);
    check.expectPixel("off-axis sphere ends at its silhouette", outside.x, outside.y, kBackground);

    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    // The eye is 5 from the centre of a sphere of radius 20, so every ray meets the sphere's far
    // side. The middle and a corner of the window must both be green.
    ofSphereInstances around(20, 2);
    around.append({0, 0, -5}, kGreen);
    around.draw();
    camera.end();
    ofDisableDepthTest();
    check.expectPixel("eye inside a sphere sees it all around, centre", kWidth / 2.f, kHeight / 2.f,
                      kGreen);
    check.expectPixel("eye inside a sphere sees it all around, corner", 2, 2, kGreen);
}

// The same opaque spheres drawn as instances and as their merged mesh cover the same
// pixels in the same colours, up to the mesh's facets along the outlines.
void expectLikeMesh(Checker& check, const std::string& what, ofCamera& camera,
                    const ofSphereInstances& spheres, const ofGLSphereOptions& options) {
    auto* renderer = dynamic_cast<ofGLRenderer*>(&ofGetRenderer());
    // The options bear on the first pass, which draws instances; the merged mesh of the second
    // pass is the picture to match.
    if (renderer != nullptr) {
        renderer->setSphereOptions(options);
    }
    ofMesh merged = spheres.toMesh();
    std::vector<unsigned char> frames[2];
    for (int i = 0; i < 2; ++i) {
        ofBackground(0, 0, 0);
        camera.begin(ofRectangle(0, 0, kWidth, kHeight));
        ofEnableDepthTest();
        if (i == 0) {
            spheres.draw();
        } else {
            merged.draw();
        }
        camera.end();
        ofDisableDepthTest();
        frames[i] = Checker::snapshot();
    }
    // Puts the default options back, so the next comparison or scene does not inherit these.
    if (renderer != nullptr) {
        renderer->setSphereOptions(ofGLSphereOptions());
    }
    // The background given here must be the black both passes start from, or untouched pixels
    // would count as covered.
    FrameDiff diff = compareFrames(frames[0], frames[1], ofColor(0, 0, 0), 8);
    // Without this check two empty frames would count as a perfect match.
    check.expect(what + ": spheres cover a sizeable area", diff.covered > 10000,
                 std::to_string(diff.covered) + " pixels");
    check.expect(
        what + ": spheres look like their merged mesh", diff.differing * 100 <= diff.covered * 2,
        std::to_string(diff.differing) + " of " + std::to_string(diff.covered) + " pixels differ");
}

void sceneLikeMesh(Checker& check) {
    ofCamera camera;
    camera.setPosition(0, 0, 250);
    camera.lookAt({0, 0, 0});
    // Neighbouring spheres cut into each other: the red and green centres are about 64 apart with
    // radii of 40. The picture therefore depends on the depth of each pixel and not on the drawing
    // order alone.
    ofSphereInstances spheres(40, 3);
    spheres.append({-60, 0, 0}, kRed);
    spheres.append({0, 10, 20}, kGreen);
    spheres.append({60, -10, -10}, kBlue);
    spheres.append({20, 60, -30}, ofColor(160, 0, 160));
    ofGLSphereOptions quads;
    quads.points = false;
    expectLikeMesh(check, "points", camera, spheres, ofGLSphereOptions());
    expectLikeMesh(check, "quads", camera, spheres, quads);

    // One sphere cut by the near plane: where its near side is clipped away its far side
    // shows, as the mesh's back faces do.
    ofCamera close;  // at the origin looking down -z; the near plane is 3.1 away
    // The first sphere spans z from -10 to 2, so the near plane passes through it. The eye is
    // about 8.9 from its centre, outside the radius of 6.
    ofSphereInstances cut(6, 3);
    cut.append({8, 0, -4}, kRed);
    cut.append({-20, 5, -60}, kGreen);
    cut.append({0, -12, -40}, kBlue);
    expectLikeMesh(check, "cut by the near plane", close, cut, ofGLSphereOptions());
}

// GPU caching: unchanged meshes are not sent again, appends send their tail only, and what
// was kept or appended still draws.
void sceneCaching(Checker& check) {
    ofGLRenderer* renderer = installedRenderer(check);
    if (renderer == nullptr) {
        return;
    }
    // A reference to the live counters. Copying it into `before` and subtracting later counts just
    // the draws in between, whatever earlier scenes sent.
    const ofGLUploadStats& stats = renderer->getUploadStats();
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    fill(kRed);

    ofMesh mesh = triangle({10, 10, 0}, {50, 10, 0}, {10, 50, 0});
    ofGLUploadStats before = stats;
    mesh.draw();
    mesh.draw();
    check.expectEqual("first draw sends the mesh whole",
                      stats.meshFullUploads - before.meshFullUploads, uint64_t{1});
    // Measured from before the first draw: the 3 vertices of that draw are the total for both.
    check.expectEqual("drawing it again sends nothing",
                      stats.meshVerticesSent - before.meshVerticesSent, uint64_t{3});

    // Enough triangles that the buffer has to grow, keeping what it held.
    before = stats;
    for (int i = 1; i <= 10; ++i) {
        float x = 60.f + 40.f * static_cast<float>(i);
        // The index of the first new vertex, taken before the three are added: 3 in the first
        // round, so its triangle is 3, 4, 5. The old vertices and indices stay as they were, which
        // is what allows sending a tail.
        auto base = static_cast<ofIndexType>(mesh.getNumVertices());
        mesh.addVertex({x, 10, 0});
        mesh.addVertex({x + 30, 10, 0});
        mesh.addVertex({x, 40, 0});
        mesh.addTriangle(base, base + 1, base + 2);
    }
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    mesh.draw();
    // Ten triangles were added before a single draw, so one upload carries all 30 new vertices and
    // 30 new indices.
    check.expectEqual("an appended mesh sends one tail",
                      stats.meshAppendUploads - before.meshAppendUploads, uint64_t{1});
    check.expectEqual("the tail is only the appended vertices",
                      stats.meshVerticesSent - before.meshVerticesSent, uint64_t{30});
    check.expectEqual("and only the appended indices",
                      stats.meshIndicesSent - before.meshIndicesSent, uint64_t{30});
    check.expectEqual("no whole upload for an append",
                      stats.meshFullUploads - before.meshFullUploads, uint64_t{0});
    check.expectPixel("the kept part still draws after growing", 15, 15, kRed);
    check.expectPixel("the appended part draws", 465, 15, kRed);

    before = stats;
    // Writing through this pointer changes vertices without changing their number, so the size
    // alone cannot show that the copy on the GPU is out of date. All 3 + 30 = 33 vertices have to
    // go again.
    ofVec3f* vertices = mesh.getVerticesPointer();
    for (size_t i = 0; i < mesh.getNumVertices(); ++i) {
        vertices[i].y += 100;
    }
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    mesh.draw();
    check.expectEqual("a rewritten mesh is sent whole",
                      stats.meshVerticesSent - before.meshVerticesSent, uint64_t{33});
    check.expectPixel("the rewritten mesh draws where it moved", 15, 115, kRed);
    check.expectPixel("and not where it was", 15, 15, kBackground);

    ofSphereInstances spheres(10, 1);
    spheres.append({100, 200, 0}, kGreen);
    spheres.append({140, 200, 0}, kGreen);
    before = stats;
    spheres.draw();
    spheres.append({180, 200, 0}, kBlue);
    spheres.draw();
    spheres.draw();
    // Two instances go with the first draw, the appended one with the second and none with the
    // third: 3 in all.
    check.expectEqual("sphere sets send each instance once",
                      stats.sphereInstancesSent - before.sphereInstancesSent, uint64_t{3});
    check.expectPixel("the kept spheres draw", 100, 200, kGreen);
    check.expectPixel("the appended sphere draws", 180, 200, kBlue);
}

// A small garden the way trees grow: stacked spheres 1 apart, forks at the very same
// centre, translucent and opaque, far ones, one close to the eye, one across the window's
// edge, over a ground quad.
void plantGarden(std::vector<std::unique_ptr<ofSphereInstances>>& trees) {
    // Seen from the camera at (0, 8, 50), the fourth root lies across the left edge of the window
    // and the last one is close to the eye. The checks in sceneSphereChoices() depend on these
    // places.
    const ofVec3f roots[] = {{-20, 0, -40},     {0, 0, -60},   {25, 0, -90},
                             {-102.5f, 0, -80}, {-34, 0, -75}, {10, 0, 38}};
    int tree = 0;
    for (const ofVec3f& root : roots) {
        auto spheres = std::make_unique<ofSphereInstances>(3, 2);
        for (int step = 1; step <= 6; ++step) {
            ofVec3f at = root + ofVec3f(0, static_cast<float>(step), 0);
            if (step > 3) {
                // Steps 4 to 6 leave the trunk: x moves by -1, 2 and -1, and z by the tree's
                // number, so the trees differ in shape.
                at += ofVec3f(static_cast<float>(step % 2 * 3 - 1), 0, static_cast<float>(tree));
            }
            // Steps 1 to 6 place 2, 3, 1, 2, 3 and 1 spheres, 12 in all at 6 centres. That leaves
            // 6 repeats in each tree, the number sceneSphereChoices() expects.
            const int repeats = step % 3 + 1;
            for (int i = 0; i < repeats; ++i) {
                // Repeats take other colours: they must not show.
                spheres->append(at, ofColor(static_cast<unsigned char>(40 * step + 60 * i),
                                            static_cast<unsigned char>(200 - 30 * tree),
                                            static_cast<unsigned char>(90 + 50 * i),
                                            step % 2 == 0 ? 255 : 200));
            }
        }
        trees.push_back(std::move(spheres));
        ++tree;
    }
}

std::vector<unsigned char> drawGarden(const std::vector<std::unique_ptr<ofSphereInstances>>& trees,
                                      ofCamera& camera) {
    // Everything is drawn again in the same order on each call, so two pictures can differ only
    // through the renderer's options.
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    ofMesh ground = ofMesh::plane(400, 400, 1, 1);
    fill(kWhite);
    ofPushMatrix();
    // Turns the plane, which is made upright, so that it lies flat at y = 0 under the trees.
    ofRotate(-90, 1, 0, 0);
    ground.draw();
    ofPopMatrix();
    for (const auto& spheres : trees) {
        spheres->draw();
    }
    camera.end();
    ofDisableDepthTest();
    return Checker::snapshot();
}

// Repeats left out, points where the view allows, quads elsewhere: the picture is the same
// whichever the renderer picks.
void sceneSphereChoices(Checker& check) {
    ofGLRenderer* renderer = installedRenderer(check);
    if (renderer == nullptr) {
        return;
    }
    const ofGLUploadStats& stats = renderer->getUploadStats();
    ofCamera camera;
    camera.setPosition(0, 8, 50);
    std::vector<std::unique_ptr<ofSphereInstances>> trees;
    plantGarden(trees);

    // Behind the eye: nothing to draw.
    ofSphereInstances behind(3, 2);
    // The camera is at z = 50 looking down -z, and this sphere spans z from 77 to 83.
    behind.append({0, 8, 80}, kRed);
    ofGLUploadStats before = stats;
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    behind.draw();
    camera.end();
    check.expectEqual("a set behind the eye is skipped",
                      stats.sphereDrawsSkipped - before.sphereDrawsSkipped, uint64_t{1});

    // Without the depth test a repeat blends again, so it is drawn.
    ofBackground(0, 0, 0);
    ofSphereInstances glass(20, 2);
    glass.append({240, 180, 0}, ofColor(255, 255, 255, 128));
    glass.append({240, 180, 0}, ofColor(255, 255, 255, 128));
    glass.draw();
    // White at alpha 128 over black gives 128, and a second time 128 + 128 * 0.498 = 192. Had the
    // repeat been left out, the pixel would be 128.
    check.expectPixel("a repeat blends again without the depth test", 240, 180,
                      ofColor(192, 192, 192), 2);

    // The reference uses none of the shortcuts. The next two option sets turn on one each, so a
    // changed picture points to its cause; the last starts from the defaults and switches off
    // culling alone.
    ofGLSphereOptions plain;
    plain.skipRepeats = false;
    plain.points = false;
    plain.cullHidden = false;
    ofGLSphereOptions repeatsOnly = plain;
    repeatsOnly.skipRepeats = true;
    ofGLSphereOptions pointsOnly = plain;
    pointsOnly.points = true;
    ofGLSphereOptions allButCulling = ofGLSphereOptions();
    allButCulling.cullHidden = false;

    renderer->setSphereOptions(plain);
    std::vector<unsigned char> reference = drawGarden(trees, camera);
    renderer->setSphereOptions(repeatsOnly);
    before = stats;
    std::vector<unsigned char> withoutRepeats = drawGarden(trees, camera);
    // Six trees with 6 repeats each.
    check.expectEqual("repeated centres are not sent",
                      stats.sphereRepeatsSkipped - before.sphereRepeatsSkipped, uint64_t{6 * 6});
    FrameDiff repeats = compareFrames(reference, withoutRepeats, kBackground, 0);
    check.expect("the garden covers a sizeable area", repeats.covered > 10000,
                 std::to_string(repeats.covered) + " pixels");
    // The same spheres are drawn the same way, so not a single pixel may differ, even by one step.
    check.expectEqual("leaving repeats out changes no pixel", repeats.differing, 0);

    renderer->setSphereOptions(pointsOnly);
    before = stats;
    std::vector<unsigned char> asPoints = drawGarden(trees, camera);
    // The last tree stands some 7 to 12 in front of the eye and has to fall back to quads; the
    // other five are far enough away.
    check.expectEqual("far trees are drawn as points",
                      stats.sphereDrawsAsPoints - before.sphereDrawsAsPoints, uint64_t{5});
    check.expectEqual("the tree beside the eye is drawn as quads",
                      stats.sphereDrawsAsQuads - before.sphereDrawsAsQuads, uint64_t{1});
    FrameDiff points = compareFrames(reference, asPoints, kBackground, 8);
    // Up to 3 covered pixels in 1000 may differ, written as a product to stay in whole numbers:
    // 100000 covered pixels allow 300.
    check.expect("points look like quads, up to a few outline pixels",
                 points.differing * 1000 <= points.covered * 3,
                 std::to_string(points.differing) + " of " + std::to_string(points.covered) +
                     " pixels differ");
    // The tree at x = -102.5 has every centre just off the window's left edge; GL drops a
    // point whose centre is outside the view, so the points must have been moved in.
    ofVec3f edge = toWindow(camera, {-100.5f, 5, -80});
    // x = -100.5 is the tree's rightmost centre, at step 5: -102.5 + 2. If it came inside the
    // window, the edge checks below would no longer test what they are for.
    check.expect("the tree across the edge has its centres off the window", edge.x < 0,
                 "x = " + std::to_string(edge.x));
    int inkAtEdge = 0, wrongAtEdge = 0;
    // p moves down one whole row at a time, 4 * 480 bytes, and x takes the three leftmost pixels
    // of that row.
    for (size_t p = 0; p < reference.size(); p += 4 * kWidth) {
        for (size_t x = 0; x < 3; ++x) {
            const unsigned char* want = &reference[p + 4 * x];
            const unsigned char* got = &asPoints[p + 4 * x];
            // Judged by the red channel alone: a pixel belongs to the tree if its red is neither
            // the background's 30 nor the ground's 200.
            inkAtEdge += want[0] != kBackground.r && want[0] != kWhite.r ? 1 : 0;
            wrongAtEdge += std::memcmp(want, got, 3) != 0 ? 1 : 0;
        }
    }
    check.expect("the tree across the edge shows at the edge", inkAtEdge > 10,
                 std::to_string(inkAtEdge) + " pixels");
    check.expectEqual("points across the window's edge draw their inside part", wrongAtEdge, 0);

    renderer->setSphereOptions(allButCulling);
    std::vector<unsigned char> unculled = drawGarden(trees, camera);
    // Compared with the earlier picture made of points and not with the reference, as points and
    // quads may differ slightly along outlines. Between two pictures made of points the match must
    // be exact.
    FrameDiff both = compareFrames(asPoints, unculled, kBackground, 0);
    check.expectEqual("points without repeats change no pixel either", both.differing, 0);
    // The defaults add culling to the previous options for this last picture, and they stay in
    // force for the next scene.
    renderer->setSphereOptions(ofGLSphereOptions());
    std::vector<unsigned char> fast = drawGarden(trees, camera);
    FrameDiff culled = compareFrames(unculled, fast, kBackground, 0);
    check.expectEqual("leaving hidden spheres out changes no pixel", culled.differing, 0);
}

// Spheres behind what was drawn before them, in the same set and in later ones, are left
// out; the picture is the same.
void sceneHiddenSpheres(Checker& check) {
    ofGLRenderer* renderer = installedRenderer(check);
    if (renderer == nullptr) {
        return;
    }
    const ofGLUploadStats& stats = renderer->getUploadStats();
    ofCamera camera;
    camera.setPosition(0, 0, 50);
    // One set: a sphere close to the eye, then small ones straight behind it, then one
    // beside it that shows. A second set: a wall of big translucent spheres; a third set
    // behind the wall, but for one sphere above it.
    ofSphereInstances front(3, 2);
    // This sphere is 20 from the eye and the small ones 70, so its shadow there is 3.5 times as
    // large: centred on x = -7 with a radius of about 10.5. The nine centres, with x from -6 to -2
    // and y from -2 to 2, fall inside it, and the green one at x = -20 does not.
    front.append({-2, 0, 30}, kRed);
    for (int i = 0; i < 9; ++i) {
        float x = static_cast<float>(i % 3 - 1) * 2.f - 4.f;
        float y = static_cast<float>(i / 3 - 1) * 2.f;
        front.append({x, y, -20}, ofColor(0, static_cast<unsigned char>(20 * i), 255, 200));
    }
    front.append({-20, 0, -20}, kGreen);
    ofSphereInstances wall(12, 2);
    for (int i = 0; i < 3; ++i) {
        // The wall is 50 from the eye and the third set 150, so the wall's half-height of 12 hides
        // about 36 there. The blue sphere at y = 40 clears it and the row at y = 0 does not.
        wall.append({10.f + 8.f * static_cast<float>(i), 0, 0}, ofColor(255, 255, 0, 200));
    }
    ofSphereInstances behind(3, 2);
    for (int i = 0; i < 6; ++i) {
        behind.append({12.f + 3.f * static_cast<float>(i), 0, -100}, kBlue);
    }
    behind.append({18, 40, -100}, kBlue);

    std::vector<unsigned char> frames[2];
    uint64_t hidden[2] = {};
    for (int i = 0; i < 2; ++i) {
        ofGLSphereOptions options;
        // The first pass draws everything and is the picture to match; the second leaves hidden
        // spheres out.
        options.cullHidden = i == 1;
        renderer->setSphereOptions(options);
        ofBackground(kBackground.r, kBackground.g, kBackground.b);
        camera.begin(ofRectangle(0, 0, kWidth, kHeight));
        ofEnableDepthTest();
        const uint64_t before = stats.spheresHidden;
        // The order matters: a sphere can be left out only because of something drawn earlier, so
        // the set behind the wall comes last.
        front.draw();
        wall.draw();
        behind.draw();
        hidden[i] = stats.spheresHidden - before;
        camera.end();
        ofDisableDepthTest();
        frames[i] = Checker::snapshot();
    }
    renderer->setSphereOptions(ofGLSphereOptions());
    check.expectEqual("nothing is left out when asked not to", hidden[0], uint64_t{0});
    // Nine small spheres and six behind the wall make 15 that are covered. Asking for 12 lets the
    // renderer keep a few that it cannot prove hidden.
    check.expect("spheres behind others are left out", hidden[1] >= 12,
                 std::to_string(hidden[1]) + " left out");
    FrameDiff diff = compareFrames(frames[0], frames[1], kBackground, 0);
    check.expect("the scene covers a sizeable area", diff.covered > 10000,
                 std::to_string(diff.covered) + " pixels");
    check.expectEqual("leaving them out changes no pixel", diff.differing, 0);
    ofVec3f beside = toWindow(camera, {-20, 0, -20});
    check.expectPixel("a sphere beside the near one shows", beside.x, beside.y, kGreen);
    ofVec3f above = toWindow(camera, {18, 40, -100});
    check.expectPixel("a sphere above the wall shows", above.x, above.y, kBlue);
}

// With KIT_WINDOW_SMOKE_FRAMES=dir each scene's last frame is saved there (PPM) to look at.
void saveFrame(size_t scene) {
    const char* dir = std::getenv("KIT_WINDOW_SMOKE_FRAMES");
    if (dir == nullptr) {
        return;
    }
    std::vector<unsigned char> rgba = Checker::snapshot();
    std::string path = std::string(dir) + "/scene" + std::to_string(scene) + ".ppm";
    // A file that cannot be opened is passed over without failing a check, as the pictures are
    // only an aid.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
        // PPM starts with the top row and the snapshot with the bottom one, so rows are written
        // from last to first. Three of each pixel's four bytes are written, since the format has
        // no alpha.
        for (int y = kHeight - 1; y >= 0; --y) {
            for (int x = 0; x < kWidth; ++x) {
                std::fwrite(&rgba[(static_cast<size_t>(y) * kWidth + x) * 4], 1, 3, f);
            }
        }
        std::fclose(f);
    }
}

using Scene = void (*)(Checker&);
// The order is that of the frames: the scene at index i is drawn in frame i + 1, and the index is
// also the number in the saved file's name.
const Scene kScenes[] = {scene2d,       sceneMeshes,  sceneDepth,         sceneSilhouette,
                         sceneLikeMesh, sceneCaching, sceneSphereChoices, sceneHiddenSpheres};

// The mode decides how a run ends. "draw" plays the scenes and waits for Escape, "close" asks for
// the end itself in its third frame, and "signal" keeps drawing the background until it is stopped
// from outside. The callbacks only record input; checkInput() judges it.
class SmokeApp : public ofBaseApp {
public:
    explicit SmokeApp(std::string mode) : mode_(std::move(mode)) {}
    ~SmokeApp() override { std::printf("app deleted\n"); }

    void setup() override {
        ofSoundStreamSetup(2, 0);
        std::printf("setup\n");
    }

    void update() override {
        ++frame_;
        if (mode_ == "close" && frame_ == 3) {
            // Sets the window's close flag, as a click on its close button would, and leaves the
            // ending to the run loop. The current context gives the window, so no handle has to be
            // kept.
            glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE);
        }
        // The minute starts at READY and not at launch, so slow scenes do not use it up. finish()
        // runs before std::exit() so that the output still carries a RESULT line.
        if (mode_ == "draw" && ready_ &&
            std::chrono::steady_clock::now() - readyAt_ > std::chrono::seconds(60)) {
            check_.expect("input arrived", false, "no Escape within a minute");
            finish();
            std::exit(1);
        }
    }

    void draw() override {
        // update() has already raised frame_ to 1 by the first draw, which makes this index 0. A
        // draw before any update would wrap to a huge number and simply play no scene.
        size_t scene = static_cast<size_t>(frame_ - 1);
        if (mode_ == "draw" && scene < std::size(kScenes)) {
            kScenes[scene](check_);
            saveFrame(scene);
            return;
        }
        ofBackground(kBackground.r, kBackground.g, kBackground.b);
        // Printed once, in the first frame without a scene. A key sent earlier would be recorded
        // all the same, but the one-minute limit would not yet be running.
        if (!ready_) {
            ready_ = true;
            readyAt_ = std::chrono::steady_clock::now();
            std::printf("READY\n");
            std::fflush(stdout);
        }
    }

    void keyPressed(int key) override {
        // Recorded before the check, which expects Escape to be the last key pressed.
        pressed_.push_back(key);
        if (key == OF_KEY_ESC) {
            checkInput();
        }
    }
    void keyReleased(int key) override { released_.push_back(key); }
    void mouseMoved(int x, int y) override {
        lastMove_[0] = x;
        lastMove_[1] = y;
    }
    void mousePressed(int x, int y, int button) override {
        // Presses and releases go into one string, so the comparison covers their order as well as
        // their button and place.
        buttons_ += "press " + std::to_string(button) + " at " + std::to_string(x) + "," +
                    std::to_string(y) + ";";
    }
    void mouseReleased(int x, int y, int button) override {
        buttons_ += "release " + std::to_string(button) + " at " + std::to_string(x) + "," +
                    std::to_string(y) + ";";
    }

    void exit() override {
        std::printf("app exit\n");
        finish();
        // With no failures this returns and the normal shutdown goes on; otherwise the process
        // ends here with status 1.
        if (check_.failures() > 0) {
            std::exit(1);
        }
    }

private:
    static std::string join(const std::vector<int>& codes) {
        std::string s;
        for (int c : codes) {
            s += (s.empty() ? "" : " ") + std::to_string(c);
        }
        return s;
    }

    // What run_smoke.sh types: a, A, Left, space, Return, BackSpace, Tab, 1, !, b held
    // long enough to repeat, Escape.
    void checkInput() {
        if (mode_ != "draw") {
            return;
        }
        const std::vector<int> typed = {'a', 'A', OF_KEY_LEFT, ' ', 13, 8, 9, '1', '!'};
        std::vector<int> pressed, repeats;
        // How often a held b arrives depends on the system's repeat rate, so it is taken out of
        // the exact comparison and counted by itself.
        for (int key : pressed_) {
            if (key == 'b') {
                repeats.push_back(key);
            } else if (key != OF_KEY_ESC) {
                pressed.push_back(key);
            }
        }
        std::vector<int> released;
        // Escape needs no filter here: this runs on its press, before its release can arrive.
        for (int key : released_) {
            if (key != 'b') {
                released.push_back(key);
            }
        }
        int bReleases = 0;
        for (int key : released_) {
            bReleases += key == 'b' ? 1 : 0;
        }
        check_.expect("keys pressed", pressed == typed, join(pressed));
        // A release has to carry the same code as its press, so letting go of the key typed as 'A'
        // or '!' must report the shifted character too.
        check_.expect("keys released with their press codes", released == typed, join(released));
        // Two are enough: the press itself and at least one repeat.
        check_.expect("a held key repeats keyPressed", repeats.size() >= 2,
                      std::to_string(repeats.size()) + " presses of b");
        check_.expectEqual("a held key is released once", bReleases, 1);
        check_.expect("escape reaches the app", pressed_.back() == OF_KEY_ESC);
        check_.expect("mouse moves arrive", lastMove_[0] == 100 && lastMove_[1] == 80,
                      std::to_string(lastMove_[0]) + "," + std::to_string(lastMove_[1]));
        check_.expect("mouse clicks arrive", buttons_ == "press 0 at 100,80;release 0 at 100,80;",
                      buttons_);
        check_.expectEqual("mouse position in the window state", ofGetMouseX(), 100);
    }

    // Reads the failure count at the moment it is called, so it must come after the last check.
    void finish() {
        std::printf("RESULT=%s\n", check_.failures() == 0 ? "PASS" : "FAIL");
        std::fflush(stdout);
    }

    std::string mode_;
    Checker check_;
    int frame_ = 0;
    bool ready_ = false;
    std::chrono::steady_clock::time_point readyAt_;
    std::vector<int> pressed_, released_;
    // -1 stands for no move yet, a place the check cannot mistake for 100,80.
    int lastMove_[2] = {-1, -1};
    std::string buttons_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "draw";
    if (mode != "draw" && mode != "signal" && mode != "close") {
        std::fprintf(stderr, "usage: %s [draw|signal|close]\n", argv[0]);
        // A wrong mode ends with status 2 before any window is opened, apart from the 1 used for
        // failed checks.
        return 2;
    }
    // Into a pipe, stdout would otherwise be held back in large blocks. Line buffering lets a
    // reader see each check as it is made, and it has to be set before the first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ofSetupOpenGL(kWidth, kHeight, OF_WINDOW);
    // The app is handed over and not deleted here; the line printed by its destructor shows that
    // it was.
    ofRunApp(new SmokeApp(mode));
}
