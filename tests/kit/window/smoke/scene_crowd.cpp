#include <random>
#include <string>

#include "scenes.h"

namespace {
// Thousands of spheres crowding the view, translucent and opaque, over a ground quad.
void fillCrowd(ofSphereInstances& spheres, size_t count, float nearZ, float farZ, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-80, 80), y(0, 40), z(farZ, nearZ);
    std::uniform_int_distribution<int> channel(0, 255);
    for (size_t i = 0; i < count; ++i) {
        const auto c = [&] { return static_cast<unsigned char>(channel(random)); };
        spheres.append({x(random), y(random), z(random)},
                       ofColor(c(), c(), c(), i % 3 ? 255 : 170));
    }
}

Frame drawCrowd(const ofSphereInstances& near, const ofSphereInstances& far, ofCamera& camera) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    ofMesh ground = ofMesh::plane(400, 400, 1, 1);
    fill(kWhite);
    ofPushMatrix();
    ofRotate(-90, 1, 0, 0);
    ground.draw();
    ofPopMatrix();
    near.draw();
    far.draw();
    camera.end();
    ofDisableDepthTest();
    return snapshot();
}
}  // namespace

// Whole bins of a crowd left out (off the window, or behind spheres drawn before them) and
// a still view drawn again: the same pixels as drawing every sphere. Also from within the
// crowd, where spheres reach the near plane or are too big for points, so quads draw them.
void sceneCrowdCulled(Checker& check) {
    ofGLRenderer* renderer = installedRenderer(check);
    if (renderer == nullptr) {
        return;
    }
    const ofGLUploadStats& stats = renderer->getUploadStats();
    ofSphereInstances near(3, 2), far(3, 2);
    fillCrowd(near, 12000, -20, -200, 5);
    fillCrowd(far, 8000, -220, -400, 6);
    struct View {
        const char* what;
        ofVec3f eye, target;
        bool quads;         // the near set is drawn as quads
        uint64_t setsSeen;  // the far set lies behind the eye looking back
    };
    const View views[] = {{"ahead", {0, 15, 40}, {0, 15, 0}, false, 2},
                          {"from the side", {-120, 30, -60}, {0, 10, -120}, false, 2},
                          {"from above", {10, 110, -60}, {0, 0, -200}, false, 2},
                          {"among the spheres", {0, 20, -100}, {0, 20, -200}, true, 2},
                          {"among the spheres, looking back", {5, 25, -120}, {0, 10, 0}, true, 1}};
    for (const View& view : views) {
        ofCamera camera;
        camera.setPosition(view.eye);
        camera.lookAt(view.target);
        renderer->setSphereOptions(sphereOptions(true, true, false));
        const Frame every = drawCrowd(near, far, camera);
        renderer->setSphereOptions(ofGLSphereOptions());
        const std::string what = view.what;
        const uint64_t before = stats.spheresHidden;
        const uint64_t quadsBefore = stats.sphereDrawsAsQuads;
        const Frame culled = drawCrowd(near, far, camera);
        const uint64_t hidden = stats.spheresHidden - before;
        check.expectEqual(what + ": the near set's path", stats.sphereDrawsAsQuads > quadsBefore,
                          view.quads);
        const uint64_t recalled = stats.sphereCullsRecalled;
        const Frame again = drawCrowd(near, far, camera);
        check.expectEqual(what + ": the still view reuses the culling of each set seen",
                          stats.sphereCullsRecalled - recalled, view.setsSeen);
        FrameDiff diff = compareFrames(every, culled, kBackground, 0);
        check.expect(what + ": the crowd covers the view", diff.covered > kWidth * kHeight / 2,
                     std::to_string(diff.covered) + " pixels");
        check.expect(what + ": spheres are left out", hidden > 100,
                     std::to_string(hidden) + " left out");
        check.expectEqual(what + ": leaving them out changes no pixel", diff.differing, 0);
        check.expectEqual(what + ": the still view drawn again changes no pixel",
                          compareFrames(culled, again, kBackground, 0).differing, 0);
    }
}
