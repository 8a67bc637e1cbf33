// Perspective camera: 60 degree vertical field of view, clip planes derived from the viewport
// height at the first begin() and kept from then on.
#pragma once

#include "ofNode.h"
#include "ofRectangle.h"

class ofCamera : public ofNode {
public:
    float getFov() const { return fovDegrees_; }
    // Near and far clip distances: those fixed by the first begin(), or before it those a
    // viewport of the given height would fix.
    float getNearClip(float viewportHeight) const;
    float getFarClip(float viewportHeight) const;

    ofMatrix4x4 getProjectionMatrix(const ofRectangle& viewport) const;
    ofMatrix4x4 getModelViewMatrix() const;  // world to eye
    ofMatrix4x4 getModelViewProjectionMatrix(const ofRectangle& viewport) const;

    // Window pixel (x, y) at normalised depth z (-1 near plane, 0 mid-range, 1 far plane)
    // back to world coordinates.
    ofVec3f screenToWorld(const ofVec3f& screen, const ofRectangle& viewport) const;

    // Saves the current view and draws in world units through this camera until end().
    void begin(const ofRectangle& viewport);
    void end();

private:
    float fovDegrees_ = 60.f;
    float nearClip_ = 0.f;  // both 0 until the first begin()
    float farClip_ = 0.f;
};
