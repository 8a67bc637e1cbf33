// Three-float vector for positions, directions, angles and colours.
#pragma once

#include <cmath>
#include <ostream>

// Plain float value types that start at zero: ofVec2f just holds a pair, while ofVec3f carries the
// arithmetic. Binary operators return new vectors; the compound forms and normalize() store such a
// result back and return the object, so calls chain.
struct ofVec2f {
    float x = 0, y = 0;
    ofVec2f() = default;
    ofVec2f(float x_, float y_) : x(x_), y(y_) {}
};

struct ofVec3f {
    float x = 0, y = 0, z = 0;

    ofVec3f() = default;
    ofVec3f(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}

    ofVec3f operator+(const ofVec3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
    ofVec3f operator-(const ofVec3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
    ofVec3f operator-() const { return {-x, -y, -z}; }
    ofVec3f operator*(float s) const { return {x * s, y * s, z * s}; }
    ofVec3f operator/(float s) const { return {x / s, y / s, z / s}; }
    ofVec3f& operator+=(const ofVec3f& o) { return *this = *this + o; }
    ofVec3f& operator-=(const ofVec3f& o) { return *this = *this - o; }
    ofVec3f& operator*=(float s) { return *this = *this * s; }
    // Exact comparison without tolerance: a vector holding a NaN is unequal even to itself.
    bool operator==(const ofVec3f& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ofVec3f& o) const { return !(*this == o); }
    // Any index other than 0 or 1 gives z; there is no range check.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float dot(const ofVec3f& o) const { return x * o.x + y * o.y + z * o.z; }
    // Order matters, as swapping the operands flips the sign: (1,0,0) crossed with (0,1,0) gives
    // (0,0,1).
    ofVec3f getCrossed(const ofVec3f& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSquared()); }
    float distance(const ofVec3f& o) const { return (*this - o).length(); }
    // A zero vector stays zero instead of turning into NaNs.
    ofVec3f getNormalized() const {
        float l = length();
        // (3,0,4) has length 5 and becomes (0.6,0,0.8).
        return l > 0 ? *this / l : *this;
    }
    ofVec3f& normalize() { return *this = getNormalized(); }
};

inline ofVec3f operator*(float s, const ofVec3f& v) {
    return v * s;
}

// Writes no brackets, and the stream's own precision applies.
inline std::ostream& operator<<(std::ostream& os, const ofVec3f& v) {
    return os << v.x << ", " << v.y << ", " << v.z;
}
