/*
 * Appends each drawing call to calls, in the order made, instead of drawing it. Positions are
 * stored with the matrices already applied, and the last value of an entry is a count or, for the
 * depth test, a flag.
 */
#include "ofRecordingRenderer.h"

#include "ofMesh.h"
#include "ofSphereInstances.h"

void ofRecordingRenderer::setViewport(const ofRectangle& viewport) {
    // Just the size is recorded; the corner of the viewport is dropped.
    calls.push_back({Call::Viewport, {}, {}, {}, {viewport.width, viewport.height, 0}, 0});
}

void ofRecordingRenderer::clear(const ofFloatColor& color) {
    calls.push_back({Call::Clear, color, {}, {}, {}, 0});
}

void ofRecordingRenderer::setDepthTest(bool enabled) {
    calls.push_back({Call::DepthTest, {}, {}, {}, {}, enabled ? 1u : 0u});
}

void ofRecordingRenderer::drawMesh(const ofMesh& mesh, const ofMatrix4x4& mvp,
                                   const ofFloatColor& color) {
    // A mesh is reduced to the place where its origin lands and its vertex count.
    calls.push_back(
        {Call::Mesh, color, {}, {}, mvp.transformPoint({0, 0, 0}), mesh.getNumVertices()});
}

void ofRecordingRenderer::drawShape(ofShapeKind kind, const std::vector<ofVec3f>& points,
                                    const ofMatrix4x4& mvp, const ofFloatColor& color) {
    // Any kind other than FilledPolygon is recorded as an outline.
    Call call{kind == ofShapeKind::FilledPolygon ? Call::FilledShape : Call::OutlineShape,
              color,
              {},
              {},
              {},
              points.size()};
    for (const ofVec3f& p : points) {
        call.points.push_back(mvp.transformPoint(p));
    }
    calls.push_back(call);
}

void ofRecordingRenderer::drawSpheres(const ofSphereInstances& spheres,
                                      const ofMatrix4x4& modelView, const ofMatrix4x4& projection) {
    // The first centre stands for the whole set; an empty set falls back to a default vector, as
    // there is no element 0 to read.
    ofVec3f first = spheres.size() ? spheres[0].centre : ofVec3f();
    calls.push_back({Call::Spheres,
                     {},
                     {},
                     {},
                     (projection * modelView).transformPoint(first),
                     spheres.size()});
}

void ofRecordingRenderer::drawBitmapString(const std::string& text, float x, float y,
                                           const ofFloatColor& color) {
    calls.push_back({Call::Text, color, text, {}, {x, y, 0}, text.size()});
}

// Hands out a copy of pixelsRgb with its stored size. While that is empty it returns false and
// leaves the three outputs untouched.
bool ofRecordingRenderer::readPixelsRgb(std::vector<unsigned char>& rgb, int& width, int& height) {
    if (pixelsRgb.empty()) {
        return false;
    }
    rgb = pixelsRgb;
    width = pixelsWidth;
    height = pixelsHeight;
    return true;
}
