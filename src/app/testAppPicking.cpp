// Which ground point lies under the pointer, and which tree stands near it.
#include <limits>

#include "testApp.h"

namespace {
constexpr float kSelectionRadius = 30.f;
}

void testApp::updateMouse() {
    mouseScreen = ofVec3f(static_cast<float>(ofGetMouseX()), static_cast<float>(ofGetMouseY()), 0);
    // Depth 0 is the near clipping plane and depth 1 the far one, so the two points span the line
    // of sight under the pointer.
    mouseNear =
        camera.screenToWorld(ofVec3f(mouseScreen.x, mouseScreen.y, 0), ofGetCurrentViewport());
    mouseFar =
        camera.screenToWorld(ofVec3f(mouseScreen.x, mouseScreen.y, 1), ofGetCurrentViewport());
    mouseDirection = mouseFar - mouseNear;
    mouseRay.setStart(mouseNear);
    mouseRay.setTranspose(mouseDirection);
    // The plane is taken from the ground again on each call, before the ray is tested against it.
    groundPlane.setFrom(ground);
    groundHit = groundPlane.intersect(mouseRay, groundPoint);
}

// Depends on the `groundHit` and `groundPoint` that updateMouse leaves behind, so it has to run
// after it.
void testApp::updateSelectedTree() {
    if (!groundHit) {
        selectedTree = -1;
        return;
    }
    float best = std::numeric_limits<float>::max();
    for (size_t i = 0; i < trees.size(); ++i) {
        float distance = (trees[i]->getPosition() - groundPoint).length();
        // Strictly nearer, so of two trees at equal distance the one with the lower index stays
        // selected.
        if (distance < kSelectionRadius && distance < best) {
            best = distance;
            selectedTree = static_cast<int>(i);
        }
    }
    // `best` is still the float maximum when no tree was in range; an old selection is cleared
    // here.
    if (best >= kSelectionRadius) {
        selectedTree = -1;
    }
}
