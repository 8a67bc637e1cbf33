// The GLSL programs the renderer uses and the helper that builds them.
#pragma once

#include <epoxy/gl.h>

namespace shaders {

// Meshes and shapes: positions through one matrix, colour per vertex or constant.
extern const char* const kFlatVertex;
extern const char* const kFlatFragment;

// Bitmap text: window-pixel quads sampling the font texture texel by texel.
extern const char* const kTextVertex;
extern const char* const kTextFragment;

// Spheres, ray-traced per fragment: a point per sphere for the usual case, a quad per
// instance for the rest (eye close or inside, other projections; see the source).
extern const char* const kSpherePointVertex;
extern const char* const kSpherePointFragment;
extern const char* const kSphereQuadVertex;
extern const char* const kSphereQuadFragment;

// Compiles and links as GLSL 3.30 with `defines` (#define lines) ahead of each source;
// throws std::runtime_error with the driver's log on failure.
GLuint build(const char* name, const char* vertexSource, const char* fragmentSource,
             const char* defines = "");

}  // namespace shaders
