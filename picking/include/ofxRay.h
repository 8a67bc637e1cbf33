// Ray and bounded-plane geometry for picking points on surfaces with the mouse.
#pragma once

#include "ofVec3f.h"

class ofPlanePrimitive;

namespace ofxRay {

// A ray from s along t. Finite by default: it ends at s + t.
class Ray {
public:
    Ray() = default;
    Ray(const ofVec3f& start, const ofVec3f& direction, bool isInfinite = false)
        : s(start), t(direction), infinite(isInfinite) {}
    void setStart(const ofVec3f& start) { s = start; }
    void setTranspose(const ofVec3f& direction) { t = direction; }
    ofVec3f getStart() const { return s; }
    ofVec3f getTranspose() const { return t; }
    ofVec3f getEnd() const { return s + t; }

    ofVec3f s;
    ofVec3f t;
    bool infinite = false;
};

// A plane through a centre with a unit normal; bounded to a rectangle unless infinite.
class Plane {
public:
    Plane() = default;
    Plane(const ofVec3f& centre, const ofVec3f& normal, const ofVec3f& up, float halfWidth,
          float halfHeight);

    // Takes the primitive's centre, orientation and scaled extent; the result is bounded.
    void setFrom(const ofPlanePrimitive& primitive);
    void setInfinite(bool value) { infinite_ = value; }
    bool getInfinite() const { return infinite_; }

    // Whether the ray meets the plane (within the ray's stretch unless it is infinite, and
    // within the rectangle unless the plane is infinite); writes the meeting point.
    bool intersect(const Ray& ray, ofVec3f& position) const;

    ofVec3f getCentre() const { return centre_; }
    ofVec3f getNormal() const { return normal_; }
    ofVec3f getUp() const { return up_; }
    ofVec3f getRight() const { return up_.getCrossed(normal_); }
    float getHalfWidth() const { return halfWidth_; }
    float getHalfHeight() const { return halfHeight_; }

private:
    ofVec3f centre_;
    ofVec3f normal_{0, 0, 1};
    ofVec3f up_{0, 1, 0};
    float halfWidth_ = 0.5f;
    float halfHeight_ = 0.5f;
    bool infinite_ = true;
};

}  // namespace ofxRay
