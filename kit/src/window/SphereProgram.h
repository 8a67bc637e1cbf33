// One build of a sphere shader (points or quads share the uniform names), sending a uniform
// only when its value changed: a scene may draw hundreds of sets a frame under the same
// matrices.
#pragma once

#include <epoxy/gl.h>

class SphereProgram {
public:
    enum Uniform {
        kModelView,
        kProjection,
        kInverseProjection,
        kRadius,
        kClipZ,
        kClipW,
        kSlopeToWindow,
        kViewportRect,
        kWindowToNdc,
        kWindowToRay,
        kDepth,
        kUniformCount
    };

    // `defines`: #define lines ahead of both sources. Throws std::runtime_error on failure.
    SphereProgram(const char* name, const char* vertex, const char* fragment, const char* defines);
    ~SphereProgram();
    SphereProgram(const SphereProgram&) = delete;
    SphereProgram& operator=(const SphereProgram&) = delete;

    void use() const { glUseProgram(id_); }
    // Sends 1, 4 or 16 (a matrix) floats, unless the uniform holds them already.
    void set(Uniform uniform, const float* values, int count);

private:
    GLuint id_ = 0;
    GLint location_[kUniformCount] = {};
    float sent_[kUniformCount][16] = {};
    bool known_[kUniformCount] = {};
};
