/*
 * Builds, multiplies, inverts and applies 4x4 float matrices for column vectors: translation sits
 * in column 3, so the right-hand factor of a product acts on a point first. The factories start
 * from the identity of the default constructor and overwrite just the cells that differ.
 * transformPoint applies the whole matrix, transformDirection its upper 3x3 part.
 */
#include "ofMatrix4x4.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
}

ofMatrix4x4::ofMatrix4x4() {
    std::memset(m_, 0, sizeof m_);
    m_[0] = m_[5] = m_[10] = m_[15] = 1.f;
}

ofMatrix4x4 ofMatrix4x4::newTranslationMatrix(const ofVec3f& t) {
    ofMatrix4x4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

ofMatrix4x4 ofMatrix4x4::newScaleMatrix(const ofVec3f& s) {
    ofMatrix4x4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
}

// Turns counterclockwise when the axis points at the viewer: 90 degrees about z gives c = 0 and s
// = 1, so (1, 0, 0) becomes (0, 1, 0). An axis of zero length yields the identity.
ofMatrix4x4 ofMatrix4x4::newRotationMatrix(float degrees, const ofVec3f& axis) {
    ofMatrix4x4 r;
    ofVec3f a = axis.getNormalized();
    if (a.lengthSquared() == 0) {
        return r;
    }
    double rad = degrees * kDegToRad;
    float c = static_cast<float>(std::cos(rad));
    float s = static_cast<float>(std::sin(rad));
    float t = 1.f - c;
    r.at(0, 0) = t * a.x * a.x + c;
    r.at(0, 1) = t * a.x * a.y - s * a.z;
    r.at(0, 2) = t * a.x * a.z + s * a.y;
    r.at(1, 0) = t * a.x * a.y + s * a.z;
    r.at(1, 1) = t * a.y * a.y + c;
    r.at(1, 2) = t * a.y * a.z - s * a.x;
    r.at(2, 0) = t * a.x * a.z - s * a.y;
    r.at(2, 1) = t * a.y * a.z + s * a.x;
    r.at(2, 2) = t * a.z * a.z + c;
    return r;
}

// Maps z = -zNear to -1 and z = -zFar to 1 after the divide. With zNear 1 and zFar 3, row 2 holds
// -2 and -3: z = -3 gives 3, divided by w = 3, which is 1. The two distances must differ and
// aspect must not be 0.
ofMatrix4x4 ofMatrix4x4::newPerspectiveMatrix(float fovyDegrees, float aspect, float zNear,
                                              float zFar) {
    ofMatrix4x4 r;
    float f = static_cast<float>(1.0 / std::tan(fovyDegrees * kDegToRad / 2.0));
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    r.at(2, 2) = (zFar + zNear) / (zNear - zFar);
    r.at(2, 3) = 2.f * zFar * zNear / (zNear - zFar);
    r.at(3, 2) = -1.f;
    // Clears the 1 left by the identity; w would otherwise be 1 - z instead of -z.
    r.at(3, 3) = 0.f;
    return r;
}

// Maps each range to -1..1: left 0 and right 800 give scale 0.0025 and offset -1, so x = 800 lands
// on 1. The two bounds of a pair must differ.
ofMatrix4x4 ofMatrix4x4::newOrthoMatrix(float left, float right, float bottom, float top,
                                        float zNear, float zFar) {
    ofMatrix4x4 r;
    r.at(0, 0) = 2.f / (right - left);
    r.at(1, 1) = 2.f / (top - bottom);
    r.at(2, 2) = -2.f / (zFar - zNear);
    r.at(0, 3) = -(right + left) / (right - left);
    r.at(1, 3) = -(top + bottom) / (top - bottom);
    r.at(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

ofMatrix4x4 ofMatrix4x4::operator*(const ofMatrix4x4& o) const {
    ofMatrix4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += at(row, k) * o.at(k, col);
            }
            r.at(row, col) = sum;
        }
    }
    return r;
}

ofVec3f ofMatrix4x4::transformPoint(const ofVec3f& p) const {
    float out[4];
    for (int row = 0; row < 4; ++row) {
        out[row] = at(row, 0) * p.x + at(row, 1) * p.y + at(row, 2) * p.z + at(row, 3);
    }
    // A w of 0 has no finite point, so the undivided coordinates are returned; a w of 1 needs no
    // divide.
    if (out[3] != 0.f && out[3] != 1.f) {
        return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
    }
    return {out[0], out[1], out[2]};
}

// Column 3 is left out, so translation has no effect on a direction.
ofVec3f ofMatrix4x4::transformDirection(const ofVec3f& d) const {
    return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z,
            at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
            at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
}

ofMatrix4x4 ofMatrix4x4::getInverse() const {
    // Gauss-Jordan in double: the camera matrices mix scales of 1e-3 and 1e3.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = at(r, c);
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        // Taking the largest remaining entry of the column as pivot keeps rounding errors small
        // and avoids a zero on the diagonal when a lower row can replace it.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
                pivot = r;
            }
        }
        // No usable pivot means the matrix is singular; the caller gets the identity and no other
        // sign of failure.
        if (a[pivot][col] == 0.0) {
            return ofMatrix4x4();
        }
        if (pivot != col) {
            for (int c = 0; c < 8; ++c) {
                std::swap(a[pivot][c], a[col][c]);
            }
        }
        double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) {
            a[col][c] *= inv;
        }
        // Clears the column above and below the pivot, so no back substitution is needed and the
        // right half ends up as the inverse.
        for (int r = 0; r < 4; ++r) {
            if (r != col && a[r][col] != 0.0) {
                double f = a[r][col];
                for (int c = 0; c < 8; ++c) {
                    a[r][c] -= f * a[col][c];
                }
            }
        }
    }
    ofMatrix4x4 result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            result.at(r, c) = static_cast<float>(a[r][c + 4]);
        }
    }
    return result;
}
