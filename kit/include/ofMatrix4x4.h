// 4x4 float matrix, column-major as OpenGL takes it, acting on column vectors.
#pragma once

#include "ofVec3f.h"

class ofMatrix4x4 {
public:
    ofMatrix4x4();  // identity

    static ofMatrix4x4 newTranslationMatrix(const ofVec3f& t);
    static ofMatrix4x4 newScaleMatrix(const ofVec3f& s);
    // Rotation by degrees about an axis through the origin (right-handed).
    static ofMatrix4x4 newRotationMatrix(float degrees, const ofVec3f& axis);
    static ofMatrix4x4 newPerspectiveMatrix(float fovyDegrees, float aspect, float zNear,
                                            float zFar);
    static ofMatrix4x4 newOrthoMatrix(float left, float right, float bottom, float top, float zNear,
                                      float zFar);

    float& at(int row, int col) { return m_[col * 4 + row]; }
    float at(int row, int col) const { return m_[col * 4 + row]; }
    const float* getPtr() const { return m_; }

    ofMatrix4x4 operator*(const ofMatrix4x4& o) const;
    // Full projective transform: (p, 1) through the matrix, divided by w.
    ofVec3f transformPoint(const ofVec3f& p) const;
    ofVec3f transformDirection(const ofVec3f& d) const;
    // General inverse; a singular matrix gives the identity.
    ofMatrix4x4 getInverse() const;

private:
    float m_[16];
};
