/*
 * Turns two GLSL sources into one linked program: each stage is compiled on its own, and a status
 * check after each compile and after the link turns failure into an exception, so a returned id
 * has linked.
 */
#include "ShaderBuild.h"

#include <stdexcept>
#include <string>

namespace {
GLuint compile(const char* name, GLenum stage, const char* defines, const char* source) {
    GLuint shader = glCreateShader(stage);
    // GLSL wants #version ahead of all other code, so neither the defines nor the source may bring
    // one.
    const char* parts[] = {"#version 330 core\n", defines, source};
    glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        throw std::runtime_error(std::string(name) + " shader: " + log);
    }
    return shader;
}
}  // namespace

GLuint buildShaderProgram(const char* name, const char* vertexSource, const char* fragmentSource,
                          const char* defines) {
    GLuint vertex = compile(name, GL_VERTEX_SHADER, defines, vertexSource);
    GLuint fragment = compile(name, GL_FRAGMENT_SHADER, defines, fragmentSource);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Still attached, the shaders are only marked for deletion here; GL frees them along with the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        throw std::runtime_error(std::string(name) + " program: " + log);
    }
    return program;
}
