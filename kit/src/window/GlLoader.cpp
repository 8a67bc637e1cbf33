/*
 * Defines one pointer per listed entry point, null until load() fills it from the current context;
 * load() carries on past a missing one, so a single run logs them all before it returns false.
 */
#include "GlLoader.h"

#include "ofLog.h"

namespace gl {

#define KIT_GL_DEFINE(type, name) type name = nullptr;
KIT_GL_FUNCTIONS(KIT_GL_DEFINE)
#undef KIT_GL_DEFINE

bool load() {
    bool complete = true;
#define KIT_GL_FETCH(type, name)                                        \
    name = reinterpret_cast<type>(glfwGetProcAddress("gl" #name));      \
    if (name == nullptr) {                                              \
        ofLogError("ofGLRenderer", "the OpenGL driver lacks gl" #name); \
        complete = false;                                               \
    }
    KIT_GL_FUNCTIONS(KIT_GL_FETCH)
#undef KIT_GL_FETCH
    return complete;
}

}  // namespace gl
