// Draws a sphere set in one call, ray-traced per fragment with the true depth of the hit so
// spheres cut each other and the ground correctly: a point per sphere when the view allows,
// else a quad per instance. Depth-tested draws leave out spheres that cannot pass GL_LESS
// anywhere: those repeating an earlier centre of the set (every fragment ties), and those
// behind what spheres drawn since the last clear left in the depth buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "GpuBuffer.h"
#include "ofGLRenderer.h"
#include "ofSphereInstances.h"

class SphereDrawer {
public:
    explicit SphereDrawer(ofGLUploadStats& stats);
    ~SphereDrawer();
    SphereDrawer(const SphereDrawer&) = delete;
    SphereDrawer& operator=(const SphereDrawer&) = delete;

    // `viewport` is in GL window pixels (bottom-left origin).
    void draw(const ofSphereInstances& spheres, const ofMatrix4x4& modelView,
              const ofMatrix4x4& projection, const ofRectangle& viewport, bool depthTest);
    // The depth buffer was cleared to 1 over at least `viewport` (GL window pixels).
    void depthCleared(const ofRectangle& viewport);
    void forget(uint64_t id) { sets_.erase(id); }
    void setOptions(const ofGLSphereOptions& options);
    const ofGLSphereOptions& getOptions() const { return options_; }

private:
    // A GPU copy of a set's spheres, or of those that can show: sets only grow, so only
    // the spheres appended since the last draw are looked at and sent.
    struct Copy {
        Copy() = default;
        Copy(const Copy&) = delete;
        Copy& operator=(const Copy&) = delete;
        ~Copy();

        GpuBuffer buffer;
        GLuint pointArray = 0;  // one vertex per sphere
        GLuint quadArray = 0;   // one instance per sphere
        size_t seen = 0;        // spheres of the set looked at
        size_t count = 0;       // spheres in the buffer
    };

    struct Set {
        Copy shown;                     // without repeats, for depth-tested draws
        std::vector<uint64_t> repeats;  // a bit per sphere of the set: left out of `shown`
        std::unique_ptr<Copy> all;      // every sphere, made when drawn without the depth test
    };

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

    // One build of the sphere shaders, where its uniforms live and what they hold.
    struct Program {
        Program(const char* name, const char* vertex, const char* fragment, const char* defines);
        ~Program();
        Program(const Program&) = delete;
        Program& operator=(const Program&) = delete;

        // Sends 1, 4 or 16 (a matrix) floats, unless the uniform holds them already: the
        // garden draws hundreds of sets a frame under the same matrices.
        void set(Uniform uniform, const float* values, int count);

        GLuint id = 0;
        GLint location[kUniformCount] = {};
        float sent[kUniformCount][16] = {};
        bool known[kUniformCount] = {};
    };

    // An upper bound of the depth buffer per 8x8-pixel cell (window depth, 0 to 1), kept
    // from the last clear on. Other drawing only lowers the depth buffer, so it stays one.
    struct DepthBound {
        static constexpr int kCell = 8;
        bool valid = false;
        int columns = 0, rows = 0;
        std::vector<float> cells;
    };

    enum class Path { Nothing, Points, WholeQuads, Quads };
    struct View;

    void update(Set& set, Copy& copy, const ofSphereInstances& spheres, bool skipRepeats);
    Path choosePath(const ofSphereInstances& spheres, const View& view) const;
    // The spheres of `shown` that can pass the depth test, in order; records what they
    // leave in the depth buffer. False when all can.
    bool cullHidden(const std::vector<uint64_t>* repeats, const ofSphereInstances& spheres,
                    const View& view, const ofMatrix4x4& modelView);
    void drawPoints(const Copy& copy, const View& view, const ofMatrix4x4& modelView, bool culled);
    void drawQuads(const Copy& copy, const View& view, const ofMatrix4x4& modelView,
                   const ofMatrix4x4& projection, bool whole);

    ofGLUploadStats& stats_;
    ofGLSphereOptions options_;
    float maxPointSize_ = 1;
    Program points_, wholeQuads_, quads_, ortho_;
    std::unordered_map<uint64_t, Set> sets_;
    std::vector<ofSphereInstance> staging_;
    DepthBound bound_;
    std::vector<GLuint> drawn_;  // indices into the copy for the current draw
    std::vector<uint8_t> cornerHits_;
    GLuint indexBuffer_ = 0;
};
