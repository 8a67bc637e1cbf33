// A placed object in world space: position, orientation (as three unit axes) and scale.
#pragma once

#include "ofMatrix4x4.h"
#include "ofVec3f.h"

class ofNode {
public:
    virtual ~ofNode() = default;

    void setPosition(float x, float y, float z) { setPosition(ofVec3f(x, y, z)); }
    void setPosition(const ofVec3f& p) { position_ = p; }
    ofVec3f getPosition() const { return position_; }

    void setScale(float x, float y, float z) { scale_ = ofVec3f(x, y, z); }
    ofVec3f getScale() const { return scale_; }

    // Turns the node about an axis through its own position.
    void rotate(float degrees, float axisX, float axisY, float axisZ);
    void rotate(float degrees, const ofVec3f& axis) { rotate(degrees, axis.x, axis.y, axis.z); }

    // Faces the target from the current position, rebuilding the frame from the world up.
    void lookAt(const ofVec3f& target, ofVec3f up = ofVec3f(0, 1, 0));

    ofVec3f getLookAtDir() const { return -zAxis_; }
    ofVec3f getSideDir() const { return xAxis_; }
    ofVec3f getUpDir() const { return yAxis_; }
    // The frame as its three unit axes (x side, y up, z backwards), for restoring a saved
    // view exactly; the axes are taken as given.
    ofVec3f getZAxis() const { return zAxis_; }
    void setOrientationAxes(const ofVec3f& x, const ofVec3f& y, const ofVec3f& z) {
        xAxis_ = x;
        yAxis_ = y;
        zAxis_ = z;
    }

    // Rotation only, no translation or scale.
    ofMatrix4x4 getOrientationMatrix() const;
    // Translation * rotation * scale: local coordinates to world.
    ofMatrix4x4 getGlobalTransformMatrix() const;

private:
    ofVec3f position_;
    ofVec3f scale_{1, 1, 1};
    ofVec3f xAxis_{1, 0, 0};
    ofVec3f yAxis_{0, 1, 0};
    ofVec3f zAxis_{0, 0, 1};
};
