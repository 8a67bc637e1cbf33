// The OpenGL drawing backend the window installs: shader-based, keeping meshes and sphere
// sets on the GPU between frames. Needs a current OpenGL 3.3 context to be built.
#pragma once

#include <cstdint>
#include <memory>

#include "ofBaseRenderer.h"

// Running totals of what was sent to the GPU, for checking that caching works, and of how
// sphere sets were drawn.
struct ofGLUploadStats {
    uint64_t meshFullUploads = 0;    // meshes sent whole: first draw or after a rewrite
    uint64_t meshAppendUploads = 0;  // meshes that sent only what was appended
    uint64_t meshVerticesSent = 0;
    uint64_t meshIndicesSent = 0;
    uint64_t sphereInstancesSent = 0;
    uint64_t sphereRepeatsSkipped = 0;  // spheres not sent: an earlier one has their centre
    uint64_t sphereDrawsAsPoints = 0;
    uint64_t sphereDrawsAsQuads = 0;
    uint64_t sphereDrawsSkipped = 0;   // sets wholly outside the view
    uint64_t spheresHidden = 0;        // left out: behind what was drawn before them
    uint64_t sphereCullsRecalled = 0;  // draws that reused the last frame's culling
};

// How sphere sets are drawn; the defaults are the fast ones. The others are there to
// measure each choice and to check that the picture does not depend on it.
struct ofGLSphereOptions {
    bool skipRepeats = true;  // leave out spheres that repeat a recent centre of their set
    bool points = true;       // a point per sphere where the view allows, else quads
    bool cullHidden = true;   // leave out points behind what spheres drew before them
};

class ofGLRenderer : public ofBaseRenderer {
public:
    ofGLRenderer();  // throws std::runtime_error when the context cannot run its shaders
    ~ofGLRenderer() override;

    void setViewport(const ofRectangle& viewport) override;
    void clear(const ofFloatColor& color) override;
    void setDepthTest(bool enabled) override;
    void drawMesh(const ofMesh& mesh, const ofMatrix4x4& modelViewProjection,
                  const ofFloatColor& color) override;
    void drawShape(ofShapeKind kind, const std::vector<ofVec3f>& points,
                   const ofMatrix4x4& modelViewProjection, const ofFloatColor& color) override;
    void drawSpheres(const ofSphereInstances& spheres, const ofMatrix4x4& modelView,
                     const ofMatrix4x4& projection) override;
    void drawBitmapString(const std::string& text, float x, float y,
                          const ofFloatColor& color) override;
    void forget(uint64_t id) override;
    // The back buffer (the frame being drawn) at the window's framebuffer size.
    bool readPixelsRgb(std::vector<unsigned char>& rgb, int& width, int& height) override;

    // Window pixels are top-left based, GL's bottom-left: the flip needs the height.
    void setFramebufferHeight(int height);
    // The colour of the last clear; the run loop starts every frame with it.
    ofFloatColor getBackground() const;

    const ofGLUploadStats& getUploadStats() const;
    void setSphereOptions(const ofGLSphereOptions& options);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
