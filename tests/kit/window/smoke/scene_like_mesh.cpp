#include <string>

#include "scenes.h"

namespace {
// The same opaque spheres drawn as instances and as their merged mesh cover the same
// pixels in the same colours, up to the mesh's facets along the outlines.
void expectLikeMesh(Checker& check, const std::string& what, ofCamera& camera,
                    const ofSphereInstances& spheres, const ofGLSphereOptions& options) {
    auto* renderer = dynamic_cast<ofGLRenderer*>(&ofGetRenderer());
    if (renderer != nullptr) {
        renderer->setSphereOptions(options);
    }
    ofMesh merged = spheres.toMesh();
    Frame frames[2];
    for (int i = 0; i < 2; ++i) {
        ofBackground(0, 0, 0);
        camera.begin(ofRectangle(0, 0, kWidth, kHeight));
        ofEnableDepthTest();
        if (i == 0) {
            spheres.draw();
        } else {
            merged.draw();
        }
        camera.end();
        ofDisableDepthTest();
        frames[i] = snapshot();
    }
    if (renderer != nullptr) {
        renderer->setSphereOptions(ofGLSphereOptions());
    }
    FrameDiff diff = compareFrames(frames[0], frames[1], ofColor(0, 0, 0), 8);
    check.expect(what + ": spheres cover a sizeable area", diff.covered > 10000,
                 std::to_string(diff.covered) + " pixels");
    check.expect(
        what + ": spheres look like their merged mesh", diff.differing * 100 <= diff.covered * 2,
        std::to_string(diff.differing) + " of " + std::to_string(diff.covered) + " pixels differ");
}
}  // namespace

void sceneSpheresLikeMesh(Checker& check) {
    ofCamera camera;
    camera.setPosition(0, 0, 250);
    camera.lookAt({0, 0, 0});
    ofSphereInstances spheres(40, 3);
    spheres.append({-60, 0, 0}, kRed);
    spheres.append({0, 10, 20}, kGreen);
    spheres.append({60, -10, -10}, kBlue);
    spheres.append({20, 60, -30}, ofColor(160, 0, 160));

    // One sphere cut by the near plane: where its near side is clipped away its far side
    // shows, as the mesh's back faces do.
    ofCamera close;  // at the origin looking down -z; the near plane is 3.1 away
    ofSphereInstances cut(6, 3);
    cut.append({8, 0, -4}, kRed);
    cut.append({-20, 5, -60}, kGreen);
    cut.append({0, -12, -40}, kBlue);

    struct Case {
        const char* what;
        ofCamera& camera;
        const ofSphereInstances& spheres;
        ofGLSphereOptions options;
    };
    const Case cases[] = {
        {"points", camera, spheres, ofGLSphereOptions()},
        {"quads", camera, spheres, sphereOptions(true, false, true)},
        {"cut by the near plane", close, cut, ofGLSphereOptions()},
    };
    for (const Case& c : cases) {
        expectLikeMesh(check, c.what, c.camera, c.spheres, c.options);
    }
}
