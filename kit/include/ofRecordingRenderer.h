// A drawing backend that draws nothing and remembers every call: the headless seam for tests.
#pragma once

#include <string>
#include <vector>

#include "ofBaseRenderer.h"

class ofRecordingRenderer : public ofBaseRenderer {
public:
    struct Call {
        enum Kind { Viewport, Clear, DepthTest, Mesh, FilledShape, OutlineShape, Spheres, Text };
        Kind kind;
        ofFloatColor color;
        std::string text;
        std::vector<ofVec3f> points;  // shapes: the corners in normalised device coordinates
        // Viewport: width, height; Mesh: the model origin, Spheres: the first centre, in
        // device coordinates;
        // Text: window pixel position.
        ofVec3f where;
        size_t count;  // vertices, spheres, characters or points; DepthTest: 1 when enabled
    };
    std::vector<Call> calls;
    // What readPixelsRgb hands out: a picture the test chose (none while empty).
    std::vector<unsigned char> pixelsRgb;
    int pixelsWidth = 0;
    int pixelsHeight = 0;

    void setViewport(const ofRectangle& viewport) override;
    void clear(const ofFloatColor& color) override;
    void setDepthTest(bool enabled) override;
    void drawMesh(const ofMesh& mesh, const ofMatrix4x4& mvp, const ofFloatColor& color) override;
    void drawShape(ofShapeKind kind, const std::vector<ofVec3f>& points, const ofMatrix4x4& mvp,
                   const ofFloatColor& color) override;
    void drawSpheres(const ofSphereInstances& spheres, const ofMatrix4x4& modelView,
                     const ofMatrix4x4& projection) override;
    void drawBitmapString(const std::string& text, float x, float y,
                          const ofFloatColor& color) override;
    bool readPixelsRgb(std::vector<unsigned char>& rgb, int& width, int& height) override;
};
