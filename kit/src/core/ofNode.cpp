/*
 * Keeps a node's orientation as three axis vectors, which rotate and lookAt change and
 * getOrientationMatrix lays out as matrix columns.
 */
#include "ofNode.h"

void ofNode::rotate(float degrees, float axisX, float axisY, float axisZ) {
    ofMatrix4x4 r = ofMatrix4x4::newRotationMatrix(degrees, ofVec3f(axisX, axisY, axisZ));
    xAxis_ = r.transformDirection(xAxis_);
    yAxis_ = r.transformDirection(yAxis_);
    zAxis_ = r.transformDirection(zAxis_);
}

void ofNode::lookAt(const ofVec3f& target, ofVec3f up) {
    // z points from the target back to the node, so the node looks along its own -z.
    ofVec3f z = (position_ - target).getNormalized();
    ofVec3f x = up.getCrossed(z).getNormalized();
    // Looking straight along the up vector leaves the side undefined: keep the
    // current frame rather than fill it with NaNs.
    if (z.lengthSquared() == 0 || x.lengthSquared() == 0) {
        return;
    }
    zAxis_ = z;
    xAxis_ = x;
    yAxis_ = z.getCrossed(x);
}

ofMatrix4x4 ofNode::getOrientationMatrix() const {
    ofMatrix4x4 m;
    const ofVec3f* axes[3] = {&xAxis_, &yAxis_, &zAxis_};
    for (int col = 0; col < 3; ++col) {
        m.at(0, col) = axes[col]->x;
        m.at(1, col) = axes[col]->y;
        m.at(2, col) = axes[col]->z;
    }
    return m;
}

// Read from the right: scale first, then orientation, then position, so the position is neither
// scaled nor turned.
ofMatrix4x4 ofNode::getGlobalTransformMatrix() const {
    return ofMatrix4x4::newTranslationMatrix(position_) * getOrientationMatrix() *
           ofMatrix4x4::newScaleMatrix(scale_);
}
