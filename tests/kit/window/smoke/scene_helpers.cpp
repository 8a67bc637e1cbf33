/*
 * Common steps of the smoke scenes: setting a colour, building a triangle, finding the renderer
 * and probing pixels. World probes pass through toWindow, then meet the same pixel check as window
 * probes.
 */
#include "scenes.h"

void fill(const ofColor& c) {
    ofSetColor(c.r, c.g, c.b, c.a);
}

ofMesh triangle(const ofVec3f& a, const ofVec3f& b, const ofVec3f& c) {
    ofMesh m;
    for (const ofVec3f& v : {a, b, c}) {
        m.addVertex(v);
    }
    m.addTriangle(0, 1, 2);
    return m;
}

// Maps normalised x from -1..1 to 0..kWidth and flips y, since window rows count downwards: ndc
// (0, 1) lands at (kWidth / 2, 0).
ofVec3f toWindow(const ofCamera& camera, const ofVec3f& world) {
    ofRectangle viewport(0, 0, kWidth, kHeight);
    ofVec3f ndc = camera.getModelViewProjectionMatrix(viewport).transformPoint(world);
    return {(ndc.x + 1.f) * 0.5f * kWidth, (1.f - ndc.y) * 0.5f * kHeight, ndc.z};
}

void expectPixels(Checker& check, std::initializer_list<PixelProbe> probes) {
    for (const PixelProbe& p : probes) {
        check.expectPixel(p.what, p.x, p.y, p.want, p.tolerance);
    }
}

void expectSeen(Checker& check, const ofCamera& camera, std::initializer_list<WorldProbe> probes) {
    for (const WorldProbe& p : probes) {
        ofVec3f at = toWindow(camera, p.world);
        check.expectPixel(p.what, at.x, at.y, p.want, p.tolerance);
    }
}

// A null result has already been put to the check as a failure; callers must still test for it
// before use.
ofGLRenderer* installedRenderer(Checker& check) {
    auto* renderer = dynamic_cast<ofGLRenderer*>(&ofGetRenderer());
    check.expect("the window installed the GL renderer", renderer != nullptr);
    return renderer;
}

ofGLSphereOptions sphereOptions(bool skipRepeats, bool points, bool cullHidden) {
    ofGLSphereOptions options;
    options.skipRepeats = skipRepeats;
    options.points = points;
    options.cullHidden = cullHidden;
    return options;
}
