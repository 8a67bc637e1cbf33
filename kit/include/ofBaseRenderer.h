// The drawing backend behind the kit's drawing calls: OpenGL in the window, a recorder in
// headless tests. The kit keeps all state (colour, matrices); a backend only draws.
#pragma once

#include <string>
#include <vector>

#include "ofColor.h"
#include "ofMatrix4x4.h"
#include "ofRectangle.h"

class ofMesh;
class ofSphereInstances;

enum class ofShapeKind { FilledPolygon, LineLoop };

class ofBaseRenderer {
public:
    virtual ~ofBaseRenderer() = default;

    virtual void setViewport(const ofRectangle& viewport) = 0;
    // Clears colour and depth.
    virtual void clear(const ofFloatColor& color) = 0;
    virtual void setDepthTest(bool enabled) = 0;

    // Filled triangles; per-vertex colours when the mesh has them, else `color`.
    virtual void drawMesh(const ofMesh& mesh, const ofMatrix4x4& modelViewProjection,
                          const ofFloatColor& color) = 0;
    // A filled convex polygon (triangle fan) or an outline through the points.
    virtual void drawShape(ofShapeKind kind, const std::vector<ofVec3f>& points,
                           const ofMatrix4x4& modelViewProjection, const ofFloatColor& color) = 0;
    // Flat-coloured spheres with correct depth; the matrices are the current ones.
    virtual void drawSpheres(const ofSphereInstances& spheres, const ofMatrix4x4& modelView,
                             const ofMatrix4x4& projection) = 0;
    // Text in the fixed bitmap font with its first line's baseline at window pixel (x, y).
    virtual void drawBitmapString(const std::string& text, float x, float y,
                                  const ofFloatColor& color) = 0;

    // Called when a mesh or sphere set goes away, so cached GPU copies can be dropped.
    virtual void forget(uint64_t /*id*/) {}

    // The frame drawn so far as 8-bit RGB rows, top to bottom; false when there are no pixels.
    virtual bool readPixelsRgb(std::vector<unsigned char>& /*rgb*/, int& /*width*/,
                               int& /*height*/) {
        return false;
    }
};

// The backend in use: until a window or a test installs its own, a null renderer that
// draws nothing.
ofBaseRenderer& ofGetRenderer();
void ofSetRenderer(ofBaseRenderer* renderer);  // nullptr restores the default
