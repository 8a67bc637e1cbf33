// Draws a sphere set in one instanced call: a quad per sphere, ray-traced per fragment,
// with the true depth of the hit so spheres cut each other and the ground correctly.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "GpuBuffer.h"
#include "ofGLRenderer.h"
#include "ofSphereInstances.h"

class SphereDrawer {
public:
    explicit SphereDrawer(ofGLUploadStats& stats);
    SphereDrawer(const SphereDrawer&) = delete;
    SphereDrawer& operator=(const SphereDrawer&) = delete;

    void draw(const ofSphereInstances& spheres, const ofMatrix4x4& modelView,
              const ofMatrix4x4& projection);
    void forget(uint64_t id) { sets_.erase(id); }

private:
    // The GPU copy of one set; sets only grow, so only new instances are sent.
    struct Set {
        Set() = default;
        Set(const Set&) = delete;
        Set& operator=(const Set&) = delete;
        ~Set();

        GLuint vertexArray = 0;
        GpuBuffer instances;
        size_t count = 0;
    };

    // One build of the sphere shaders and where its uniforms live.
    struct Program {
        Program(const char* name, const char* defines);
        ~Program();
        Program(const Program&) = delete;
        Program& operator=(const Program&) = delete;

        GLuint id = 0;
        GLint modelView = -1, projection = -1, inverseProjection = -1, radius = -1, clipZ = -1,
              clipW = -1;
    };

    void update(Set& set, const ofSphereInstances& spheres);

    ofGLUploadStats& stats_;
    Program outside_, eyeInside_, ortho_;
    std::unordered_map<uint64_t, Set> sets_;
};
