/*
 * Holds the process-wide current renderer and falls back to one that ignores drawing calls, so
 * ofGetRenderer can return a reference before any backend is set.
 */
#include "ofBaseRenderer.h"

namespace {
// Until a window installs its backend, drawing goes nowhere.
class NullRenderer : public ofBaseRenderer {
public:
    void setViewport(const ofRectangle&) override {}
    void clear(const ofFloatColor&) override {}
    void setDepthTest(bool) override {}
    void drawMesh(const ofMesh&, const ofMatrix4x4&, const ofFloatColor&) override {}
    void drawShape(ofShapeKind, const std::vector<ofVec3f>&, const ofMatrix4x4&,
                   const ofFloatColor&) override {}
    void drawSpheres(const ofSphereInstances&, const ofMatrix4x4&, const ofMatrix4x4&) override {}
    void drawBitmapString(const std::string&, float, float, const ofFloatColor&) override {}
};

NullRenderer nullRenderer;
ofBaseRenderer* current = nullptr;
}  // namespace

ofBaseRenderer& ofGetRenderer() {
    return current ? *current : nullRenderer;
}
// The pointer is not owned: the renderer must stay alive while it is current. Null brings the
// fallback back.
void ofSetRenderer(ofBaseRenderer* renderer) {
    current = renderer;
}
