// The scenes the smoke test draws, one frame each, and what they share: colours, the GL
// renderer's options and counters, window coordinates of world points.
#pragma once

#include <initializer_list>

#include "check.h"
#include "ofGLRenderer.h"
#include "ofMain.h"

const ofColor kBackground(30, 60, 90);
const ofColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);
const ofColor kWhite(200, 200, 200), kBlack(0, 0, 0);

void fill(const ofColor& c);
ofMesh triangle(const ofVec3f& a, const ofVec3f& b, const ofVec3f& c);
// Window pixel of a world point as seen by a camera over the whole window.
ofVec3f toWindow(const ofCamera& camera, const ofVec3f& world);
// The GL renderer the window installed, or nullptr after a failed check.
ofGLRenderer* installedRenderer(Checker& check);
ofGLSphereOptions sphereOptions(bool skipRepeats, bool points, bool cullHidden);

// A colour expected at a window pixel (top-left origin).
struct PixelProbe {
    const char* what;
    float x, y;
    ofColor want;
    int tolerance;
};
void expectPixels(Checker& check, std::initializer_list<PixelProbe> probes);

// A colour expected where a camera over the whole window sees a world point.
struct WorldProbe {
    const char* what;
    ofVec3f world;
    ofColor want;
    int tolerance;
};
void expectSeen(Checker& check, const ofCamera& camera, std::initializer_list<WorldProbe> probes);

// Shapes and text in window pixels, a sub-viewport, and screen-space spheres.
void sceneShapesAndText(Checker& check);
// Meshes through a camera: per-vertex colours, the current colour, strips.
void sceneMeshes(Checker& check);
// Spheres against a ground quad and each other: the depth they write is the hit's.
void sceneSphereDepth(Checker& check);
// An off-axis sphere close to the eye, and the eye inside a sphere.
void sceneSphereSilhouette(Checker& check);
// Spheres drawn as instances look like their merged mesh, points and quads alike.
void sceneSpheresLikeMesh(Checker& check);
// GPU caching of meshes and sphere sets.
void sceneCaching(Checker& check);
// The sphere drawer's choices do not change the picture.
void sceneSphereChoices(Checker& check);
// Spheres behind what was drawn before them are left out; the picture is the same.
void sceneHiddenSpheres(Checker& check);
// A crowd of spheres culled by whole bins, from several views: the picture is the same.
void sceneCrowdCulled(Checker& check);
// Dense crowns seen whole from afar, spheres a dozen pixels across: the picture is the same.
void sceneFarCrownsCulled(Checker& check);
