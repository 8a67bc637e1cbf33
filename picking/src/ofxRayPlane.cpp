/*
 * Solves for the point where a ray crosses a plane, then tests it against the rectangle's half
 * extents unless the plane is infinite. setFrom takes a snapshot, so a primitive that changes
 * later needs another call.
 */
#include <cmath>

#include "of3dPrimitives.h"
#include "ofxRay.h"

namespace ofxRay {

Plane::Plane(const ofVec3f& centre, const ofVec3f& normal, const ofVec3f& up, float halfWidth,
             float halfHeight)
    : centre_(centre),
      normal_(normal.getNormalized()),
      up_(up.getNormalized()),
      halfWidth_(halfWidth),
      halfHeight_(halfHeight),
      infinite_(false) {}

void Plane::setFrom(const ofPlanePrimitive& primitive) {
    ofMatrix4x4 rotation = primitive.getOrientationMatrix();
    ofVec3f scale = primitive.getScale();
    centre_ = primitive.getPosition();
    normal_ = rotation.transformDirection({0, 0, 1}).getNormalized();
    up_ = rotation.transformDirection({0, 1, 0}).getNormalized();
    halfWidth_ = primitive.getWidth() * scale.x / 2.f;
    halfHeight_ = primitive.getHeight() * scale.y / 2.f;
    setInfinite(false);
}

bool Plane::intersect(const Ray& ray, ofVec3f& position) const {
    float facing = normal_.dot(ray.t);
    if (facing == 0.f || std::isnan(facing)) {
        return false;  // parallel to the plane
    }
    // Fraction of ray.t at the crossing: start z 10, t z -20 and a plane at z 0 facing +z give -10
    // / -20 = 0.5.
    float u = normal_.dot(centre_ - ray.s) / facing;
    if (!ray.infinite && (u < 0.f || u > 1.f)) {
        return false;
    }
    ofVec3f p = ray.s + ray.t * u;
    if (!infinite_) {
        ofVec3f offset = p - centre_;
        if (std::fabs(offset.dot(getRight())) > halfWidth_ ||
            std::fabs(offset.dot(up_)) > halfHeight_) {
            return false;
        }
    }
    // Written only on a hit; a miss leaves the caller's value alone.
    position = p;
    return true;
}

}  // namespace ofxRay
