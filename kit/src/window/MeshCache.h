// GPU copies of meshes keyed by mesh id: an unchanged mesh is not sent again, a mesh that
// only grew sends its tail, and a rewritten one is sent whole.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "GpuBuffer.h"
#include "ofGLRenderer.h"
#include "ofMesh.h"

class MeshCache {
public:
    struct Drawable {
        GLuint vertexArray = 0;
        GLenum mode = GL_TRIANGLES;
        GLsizei count = 0;  // indices when indexed, else vertices
        bool indexed = false;
        bool perVertexColor = false;
    };

    explicit MeshCache(ofGLUploadStats& stats) : stats_(stats) {}

    // Brings the mesh's GPU copy up to date; count 0 means there is nothing to draw.
    Drawable prepare(const ofMesh& mesh);
    void forget(uint64_t id) { entries_.erase(id); }

private:
    struct Entry {
        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();

        GLuint vertexArray = 0;
        GpuBuffer positions, colors, indices;
        size_t vertices = 0;
        size_t indexCount = 0;
        uint64_t rewrites = 0;
        bool perVertexColor = false;
    };

    static void bindArrays(Entry& entry);

    ofGLUploadStats& stats_;
    std::unordered_map<uint64_t, Entry> entries_;
};
