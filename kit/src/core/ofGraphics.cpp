/*
 * Keeps the current colour, fill mode, viewport and matrices in one shared state and hands each
 * draw to the renderer with the combined matrix and colour. Draw calls read the state as they run,
 * so a change affects only what is drawn later.
 */
#include "ofGraphics.h"

#include <cmath>
#include <vector>

#include "ofBaseRenderer.h"

namespace {
// Everything here is main-thread state, like the GL context it mirrors.
struct GraphicsState {
    ofColor color;
    bool fill = true;
    bool depthTest = false;
    ofRectangle viewport{0, 0, 1024, 768};
    ofMatrix4x4 projection;
    ofMatrix4x4 modelView;
    // Holds model-view matrices only: a push and pop does not bring back the projection, colour or
    // viewport.
    std::vector<ofMatrix4x4> stack;
};

GraphicsState& state() {
    // Built on first use, so it does not depend on the initialisation order of other files'
    // globals.
    static GraphicsState s;
    return s;
}

ofMatrix4x4 modelViewProjection() {
    // The projection stands on the left, so points pass through the model-view matrix first.
    return state().projection * state().modelView;
}

void drawShape(ofShapeKind kind, const std::vector<ofVec3f>& points) {
    ofGetRenderer().drawShape(kind, points, modelViewProjection(), state().color.toFloat());
}
}  // namespace

void ofBackground(int r, int g, int b, int a) {
    ofGetRenderer().clear(ofColor(r, g, b, a).toFloat());
}

void ofSetColor(int r, int g, int b) {
    ofSetColor(r, g, b, 255);
}
void ofSetColor(int r, int g, int b, int a) {
    state().color = ofColor(r, g, b, a);
}
void ofSetColor(const ofColor& color) {
    state().color = color;
}
void ofSetHexColor(int hexColor) {
    state().color = ofColor::fromHex(hexColor);
}
ofColor ofGetStyleColor() {
    return state().color;
}
void ofFill() {
    state().fill = true;
}
void ofNoFill() {
    state().fill = false;
}

void ofRect(float x, float y, float w, float h) {
    // Corners run around the rectangle, so the outline needs no repeated first point: (10, 20, 30,
    // 40) gives (10,20), (40,20), (40,60), (10,60).
    drawShape(state().fill ? ofShapeKind::FilledPolygon : ofShapeKind::LineLoop,
              {{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}});
}

void ofCircle(float x, float y, float radius) {
    std::vector<ofVec3f> points;
    points.reserve(OF_CIRCLE_RESOLUTION);
    for (int i = 0; i < OF_CIRCLE_RESOLUTION; ++i) {
        // i stops short of the full turn, so the last point does not duplicate the first.
        double angle = 2.0 * 3.14159265358979323846 * i / OF_CIRCLE_RESOLUTION;
        points.emplace_back(x + radius * static_cast<float>(std::cos(angle)),
                            y + radius * static_cast<float>(std::sin(angle)), 0.f);
    }
    drawShape(state().fill ? ofShapeKind::FilledPolygon : ofShapeKind::LineLoop, points);
}

void ofDrawBitmapString(const std::string& text, float x, float y) {
    // The text is placed at the projected point and drawn flat in window pixels.
    ofVec3f ndc = modelViewProjection().transformPoint({x, y, 0});
    const ofRectangle& vp = state().viewport;
    // Maps -1..1 onto the viewport: with x 0 and width 1024, an ndc.x of 0 lands at 512. The y
    // line is flipped, so ndc.y 1 is the top edge.
    float px = vp.x + (ndc.x + 1.f) * 0.5f * vp.width;
    float py = vp.y + (1.f - ndc.y) * 0.5f * vp.height;
    ofGetRenderer().drawBitmapString(text, px, py, state().color.toFloat());
}

void ofTranslate(const ofVec3f& t) {
    ofTranslate(t.x, t.y, t.z);
}
void ofTranslate(float x, float y, float z) {
    // Multiplying on the right makes the new step act on points before the earlier ones, so a
    // rotation after a translation turns about the translated origin.
    state().modelView = state().modelView * ofMatrix4x4::newTranslationMatrix({x, y, z});
}
void ofRotate(float degrees, float axisX, float axisY, float axisZ) {
    state().modelView =
        state().modelView * ofMatrix4x4::newRotationMatrix(degrees, {axisX, axisY, axisZ});
}
void ofPushMatrix() {
    state().stack.push_back(state().modelView);
}
void ofPopMatrix() {
    // A pop without a matching push leaves the matrix alone.
    if (!state().stack.empty()) {
        state().modelView = state().stack.back();
        state().stack.pop_back();
    }
}

void ofEnableDepthTest() {
    state().depthTest = true;
    ofGetRenderer().setDepthTest(true);
}
void ofDisableDepthTest() {
    state().depthTest = false;
    ofGetRenderer().setDepthTest(false);
}
bool ofGetDepthTest() {
    return state().depthTest;
}

void ofViewport(const ofRectangle& viewport) {
    // The matrices are not touched; a projection that should follow the new size needs
    // ofSetupScreen() or ofSetMatrices() afterwards.
    state().viewport = viewport;
    ofGetRenderer().setViewport(viewport);
}
ofRectangle ofGetCurrentViewport() {
    return state().viewport;
}

void ofSetupScreen() {
    // Only the size is used, so (0, 0) is the viewport's own corner wherever it lies in the
    // window.
    const ofRectangle& vp = state().viewport;
    // y grows downwards from the top-left corner, as window pixels do.
    state().projection = ofMatrix4x4::newOrthoMatrix(0, vp.width, vp.height, 0, -1000, 1000);
    state().modelView = ofMatrix4x4();
}

void ofSetMatrices(const ofMatrix4x4& projection, const ofMatrix4x4& modelView) {
    state().projection = projection;
    state().modelView = modelView;
}
ofMatrix4x4 ofGetProjectionMatrix() {
    return state().projection;
}
ofMatrix4x4 ofGetModelViewMatrix() {
    return state().modelView;
}
