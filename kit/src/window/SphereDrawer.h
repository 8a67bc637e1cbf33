// Draws a sphere set in one call, ray-traced per fragment with the true depth of the hit so
// spheres cut each other and the ground correctly: a point per sphere when the view allows,
// else a quad per instance. Depth-tested draws leave out spheres that cannot pass GL_LESS
// anywhere: those repeating an earlier centre of the set (every fragment ties), and those
// behind what spheres drawn since the last clear left in the depth buffer. Work follows what
// shows: spheres are filed in bins by place, and a bin off the view or hidden is left out
// whole; a still view of an unchanged set reuses the last frame's decisions, and once the
// view has stayed still for a frame it is culled again, once, in finer cells.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "DepthBoundCuller.h"
#include "GpuBuffer.h"
#include "SphereBins.h"
#include "SpherePoints.h"
#include "SphereQuads.h"
#include "SphereView.h"
#include "ofGLRenderer.h"
#include "ofSphereInstances.h"

class SphereDrawer {
public:
    explicit SphereDrawer(ofGLUploadStats& stats) : stats_(stats) {}

    // `viewport` is in GL window pixels (bottom-left origin).
    void draw(const ofSphereInstances& spheres, const ofMatrix4x4& modelView,
              const ofMatrix4x4& projection, const ofRectangle& viewport, bool depthTest);
    // The depth buffer was cleared to 1 over at least `viewport` (GL window pixels).
    void depthCleared(const ofRectangle& viewport);
    void forget(uint64_t id) { sets_.erase(id); }
    void setOptions(const ofGLSphereOptions& options);

private:
    enum class Path { Nothing, Points, WholeQuads, Quads };

    // What a draw depended on besides the culler's state; spheres are never changed, only
    // appended, so their count stands for them.
    struct DrawKey {
        size_t count = 0;
        float modelView[16] = {};
        float projection[16] = {};
        float viewport[4] = {};
        bool depthTest = false;
        bool operator==(const DrawKey& other) const;
    };

    // The last draw's decisions, used again while what they depended on stays the same (a
    // still camera over sets that do not change): no per-sphere work, nothing sent.
    struct Recall {
        DrawKey key;
        bool known = false;
        Path path = Path::Nothing;
        bool cullKnown = false;
        uint64_t boundBefore = 0;  // the culler's state() the cull started from
        bool culled = false;
        uint64_t hidden = 0;
        std::vector<uint32_t> visible;
        DepthBoundCuller::Patch lowered;  // what it left in the bound, when dearer to replay
        bool patched = false;
    };

    // A GPU copy of a set's spheres, or of those that can show: sets only grow, so only
    // the spheres appended since the last draw are looked at, filed and sent.
    struct Copy {
        explicit Copy(float radius) : bins(kBinEdge * radius) {}
        Copy(const Copy&) = delete;
        Copy& operator=(const Copy&) = delete;
        ~Copy();

        GpuBuffer buffer;
        GLuint pointArray = 0;      // one vertex per sphere
        GLuint quadArray = 0;       // one instance per sphere
        size_t seen = 0;            // spheres of the set looked at
        size_t count = 0;           // spheres in the buffer
        SphereBins bins;            // the buffer's spheres by place
        GLuint visibleIndices = 0;  // recall.visible, when it leaves spheres out (points)
        // The spheres of recall.visible themselves, one instance each (quads).
        GLuint visibleInstances = 0;
        GLuint visibleQuadArray = 0;
        Recall recall;
    };

    // A bin's side in sphere radii: small enough that a bin behind near spheres is often
    // wholly hidden, large enough that a bin holds many spheres of a dense set.
    static constexpr float kBinEdge = 2;

    struct Set {
        explicit Set(float radius) : shown(radius) {}
        Copy shown;                 // without repeats, for depth-tested draws
        std::unique_ptr<Copy> all;  // every sphere, made when drawn without the depth test
    };

    void update(Copy& copy, const ofSphereInstances& spheres, bool skipRepeats);
    // Points, culled unless options or state say not; stats counted.
    // Both return how many spheres went to GL.
    size_t drawPoints(Copy& copy, const ofSphereInstances& spheres, const SphereView& view,
                      const ofMatrix4x4& modelView, bool depthTest);
    // Quads, culled the same way: `whole` for the WholeQuads path.
    size_t drawQuads(Copy& copy, const ofSphereInstances& spheres, const SphereView& view,
                     const ofMatrix4x4& modelView, const ofMatrix4x4& projection, bool depthTest,
                     bool whole);
    // Culls the copy (or recalls the last cull), leaving recall.visible and recall.culled;
    // true when the cull was done afresh. `nearCrossing` as for DepthBoundCuller::cull.
    bool cullOrRecall(Copy& copy, const SphereView& view, const ofMatrix4x4& modelView,
                      bool nearCrossing);
    // Names what the bound holds after drawing this copy as its recall says.
    void advanceCuller(const Copy& copy, const ofSphereInstances& spheres);
    static void pointAt(GLuint array, GLuint buffer, bool perInstance);
    Path choosePath(const SphereBins& bins, const SphereView& view) const;

    ofGLUploadStats& stats_;
    ofGLSphereOptions options_;
    SpherePoints points_;
    SphereQuads quads_;
    DepthBoundCuller culler_;
    std::unordered_map<uint64_t, Set> sets_;
    std::vector<ofSphereInstance> staging_;
    // Since the last clear: draws made, and whether every one found its view and set as the
    // frame before left them. A frame after such a still one culls in fine cells.
    size_t drawsSinceClear_ = 0;
    bool stillSinceClear_ = false;
};
