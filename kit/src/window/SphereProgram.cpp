/*
 * Builds a shader program, looks up its uniform locations once, then filters uniform updates
 * through a CPU copy of the last values sent.
 */
#include "SphereProgram.h"

#include <cstring>

#include "ShaderBuild.h"

SphereProgram::SphereProgram(const char* name, const char* vertex, const char* fragment,
                             const char* defines)
    : id_(buildShaderProgram(name, vertex, fragment, defines)) {
    // Same order as the Uniform enum, whose values index this table, location_, sent_ and known_.
    const char* names[kUniformCount] = {
        "uModelView",     "uProjection",   "uInverseProjection", "uRadius",      "uClipZ", "uClipW",
        "uSlopeToWindow", "uViewportRect", "uWindowToNdc",       "uWindowToRay", "uDepth"};
    for (int i = 0; i < kUniformCount; ++i) {
        // Gives -1 for a uniform this program does not use; set() then skips it.
        location_[i] = glGetUniformLocation(id_, names[i]);
    }
}

SphereProgram::~SphereProgram() {
    glDeleteProgram(id_);
}

// Call use() first: glUniform* writes to the program in use, while sent_ records the value as this
// one's.
void SphereProgram::set(Uniform uniform, const float* values, int count) {
    GLint at = location_[uniform];
    size_t bytes = static_cast<size_t>(count) * sizeof(float);
    if (at < 0 || (known_[uniform] && std::memcmp(sent_[uniform], values, bytes) == 0)) {
        return;
    }
    std::memcpy(sent_[uniform], values, bytes);
    known_[uniform] = true;
    if (count == 16) {
        glUniformMatrix4fv(at, 1, GL_FALSE, values);
    } else if (count == 4) {
        glUniform4f(at, values[0], values[1], values[2], values[3]);
    } else {
        glUniform1f(at, values[0]);
    }
}
