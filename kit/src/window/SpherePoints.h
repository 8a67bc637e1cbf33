// Draws a sphere set as one point per sphere, ray-traced per fragment: the usual way, for
// views where every sphere that can show lies between the near and far planes and fits
// the largest point (the sphere drawer checks).
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>

#include "SphereProgram.h"
#include "SphereView.h"

class SpherePoints {
public:
    SpherePoints();  // throws std::runtime_error when the shaders do not build
    ~SpherePoints();
    SpherePoints(const SpherePoints&) = delete;
    SpherePoints& operator=(const SpherePoints&) = delete;

    // The largest point the driver draws, in pixels.
    float maxSize() const { return maxSize_; }
    // `vertexArray` reads one vertex (centre, colour) per sphere; draws the first `count`
    // of them, or with an index buffer (unsigned int), the first `count` it names.
    void draw(GLuint vertexArray, size_t count, GLuint indices, const SphereView& view,
              const ofMatrix4x4& modelView);

private:
    SphereProgram program_;
    float maxSize_ = 1;
};
