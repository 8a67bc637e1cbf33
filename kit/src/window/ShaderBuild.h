// Compiles and links a GLSL 3.30 program from its two sources.
#pragma once

#include <epoxy/gl.h>

// `defines` (#define lines) go ahead of each source. Throws std::runtime_error with the
// driver's log on failure.
GLuint buildShaderProgram(const char* name, const char* vertexSource, const char* fragmentSource,
                          const char* defines = "");
