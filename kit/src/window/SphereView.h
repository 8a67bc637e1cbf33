// What drawing one sphere set needs to know about its view: the frustum in model units and,
// for an upright perspective, the window mappings shared by the point shader and the culler.
#pragma once

#include "ofMatrix4x4.h"
#include "ofRectangle.h"
#include "ofVec3f.h"

struct SphereView {
    // `modelRadius` is the spheres' in model units; `viewport` is in GL window pixels (bottom-left
    // origin). Points are allowed when `pointsWanted` and the view suits them.
    SphereView(float modelRadius, const ofMatrix4x4& modelView, const ofMatrix4x4& projection,
               const ofRectangle& viewport, float maxPointSize, bool pointsWanted);

    bool perspective = false;
    // The projection is an upright perspective (last row 0 0 -k 0, no skew, depth from z
    // alone): the form the point and WHOLE quad shaders assume.
    bool upright = false;
    bool points = false;  // and points may be used
    float radius = 0;     // model units
    float eyeRadius = 0;  // eye units
    // The frustum in model units: left, right, bottom, top, near, far; inside >= 0.
    float planes[6][4] = {};
    ofVec3f eye;                  // model units
    float nearDistance = 0;       // model units
    float pixelsPerSlope = 0;     // the larger of the two axes
    float largestPoint = 0;       // pixels, with margin
    float slopeToWindow[4] = {};  // see the point shader
    float viewportRect[4] = {};
    float windowToNdc[4] = {};
    float windowToRay[4] = {};
    float depth[4] = {};
    float quadDepth[4] = {};  // the WHOLE quad shader's
};
