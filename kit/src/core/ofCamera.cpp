/*
 * Derives perspective and view matrices from the camera's field of view, clip planes and node
 * transform, and installs them in the global graphics state between begin() and end(). The
 * viewport and matrices in force before begin() go on a stack shared by all cameras, so pairs may
 * nest and each end() undoes the latest begin().
 */
#include "ofCamera.h"

#include <cmath>
#include <vector>

#include "ofGraphics.h"

namespace {
struct SavedView {
    ofRectangle viewport;
    ofMatrix4x4 projection;
    ofMatrix4x4 modelView;
};
std::vector<SavedView> savedViews;

float eyeDistance(float fovDegrees, float viewportHeight) {
    float halfFov = static_cast<float>(fovDegrees * 3.14159265358979323846 / 360.0);
    return viewportHeight / (2.f * std::tan(halfFov));
}
}  // namespace

float ofCamera::getNearClip(float viewportHeight) const {
    if (nearClip_ > 0.f) {
        return nearClip_;
    }
    return eyeDistance(fovDegrees_, viewportHeight) / 100.f;
}

float ofCamera::getFarClip(float viewportHeight) const {
    if (farClip_ > 0.f) {
        return farClip_;
    }
    return eyeDistance(fovDegrees_, viewportHeight) * 10.f;
}

ofMatrix4x4 ofCamera::getProjectionMatrix(const ofRectangle& viewport) const {
    float aspect = viewport.height > 0 ? viewport.width / viewport.height : 1.f;
    return ofMatrix4x4::newPerspectiveMatrix(fovDegrees_, aspect, getNearClip(viewport.height),
                                             getFarClip(viewport.height));
}

ofMatrix4x4 ofCamera::getModelViewMatrix() const {
    return getGlobalTransformMatrix().getInverse();
}

ofMatrix4x4 ofCamera::getModelViewProjectionMatrix(const ofRectangle& viewport) const {
    return getProjectionMatrix(viewport) * getModelViewMatrix();
}

ofVec3f ofCamera::screenToWorld(const ofVec3f& screen, const ofRectangle& viewport) const {
    // Pixels map to the range -1 to 1, with y flipped because screen y grows downwards; screen.z
    // is taken as normalized depth unchanged.
    ofVec3f ndc(2.f * (screen.x - viewport.x) / viewport.width - 1.f,
                1.f - 2.f * (screen.y - viewport.y) / viewport.height, screen.z);
    return getModelViewProjectionMatrix(viewport).getInverse().transformPoint(ndc);
}

void ofCamera::begin(const ofRectangle& viewport) {
    if (nearClip_ == 0.f && viewport.height > 0.f) {
        // Later resizes keep these planes: picking depths stay where the first frame put them.
        nearClip_ = getNearClip(viewport.height);
        // A far plane already set above zero survives, since getFarClip() returns it as is.
        farClip_ = getFarClip(viewport.height);
    }
    savedViews.push_back({ofGetCurrentViewport(), ofGetProjectionMatrix(), ofGetModelViewMatrix()});
    ofViewport(viewport);
    ofSetMatrices(getProjectionMatrix(viewport), getModelViewMatrix());
}

void ofCamera::end() {
    if (savedViews.empty()) {
        return;
    }
    SavedView saved = savedViews.back();
    savedViews.pop_back();
    ofViewport(saved.viewport);
    ofSetMatrices(saved.projection, saved.modelView);
}
