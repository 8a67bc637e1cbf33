// Draws a sphere set as one quad per sphere (instanced), ray-traced per fragment: for the
// views points cannot take (the eye close to or inside a sphere, spheres cut by the near or
// far plane or too big for a point, projections other than an upright perspective).
#pragma once

#include <epoxy/gl.h>

#include <cstddef>

#include "SphereProgram.h"
#include "SphereView.h"

class SphereQuads {
public:
    SphereQuads();  // throws std::runtime_error when the shaders do not build

    // `vertexArray` reads one instance (centre, colour) per sphere. `whole`: the view is an
    // upright perspective and every sphere that can show lies between the near and far
    // planes, so only the near hit counts.
    void draw(GLuint vertexArray, size_t count, const SphereView& view,
              const ofMatrix4x4& modelView, const ofMatrix4x4& projection, bool whole);

private:
    SphereProgram whole_, perspective_, ortho_;
};
