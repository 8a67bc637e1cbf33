// Crowns of spheres seen whole from afar, each sphere a dozen pixels across: the finer
// depth bound leaves over half of them out, and the picture is the same as drawing them all.
// Once the view has stayed still for a frame it is culled again in finer cells: more left
// out, the picture still the same.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scenes.h"

namespace {
// A ball of spheres, drawn from the middle outwards as a tree grows: inner spheres opaque,
// the outer ones translucent, as a tree's leaves are.
void fillCrown(ofSphereInstances& spheres, const ofVec3f& middle, float radius, size_t count,
               unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> channel(0, 255);
    for (size_t i = 0; i < count; ++i) {
        // The reach grows with the sphere's number: later spheres lie farther out.
        const float reach =
            radius * std::cbrt(static_cast<float>(i + 1) / static_cast<float>(count));
        ofVec3f offset;
        do {
            offset = ofVec3f(unit(random), unit(random), unit(random));
        } while (offset.lengthSquared() > 1.f);
        const auto c = [&] { return static_cast<unsigned char>(channel(random)); };
        const bool leaf = i * 2 > count;
        spheres.append(middle + offset * reach, ofColor(c(), c(), c(), leaf ? 200 : 255));
    }
}

Frame drawCrowns(const std::vector<const ofSphereInstances*>& crowns, ofCamera& camera) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    for (const ofSphereInstances* crown : crowns) {
        crown->draw();
    }
    camera.end();
    ofDisableDepthTest();
    return snapshot();
}
}  // namespace

void sceneFarCrownsCulled(Checker& check) {
    ofGLRenderer* renderer = installedRenderer(check);
    if (renderer == nullptr) {
        return;
    }
    const ofGLUploadStats& stats = renderer->getUploadStats();
    ofSphereInstances left(3, 2), right(3, 2), near(3, 2);
    fillCrown(left, {-40, 40, -110}, 35, 20000, 11);
    fillCrown(right, {40, 40, -125}, 35, 20000, 12);
    // One crown near the eye, before the far ones, as the tree the user stands by.
    fillCrown(near, {-18, 28, 5}, 6, 2000, 13);
    const std::vector<const ofSphereInstances*> crowns = {&near, &left, &right};
    ofCamera camera;
    camera.setPosition(0, 40, 40);
    camera.lookAt({0, 40, -110});

    renderer->setSphereOptions(sphereOptions(true, true, false));
    const Frame every = drawCrowns(crowns, camera);
    renderer->setSphereOptions(ofGLSphereOptions());
    const uint64_t before = stats.spheresHidden;
    const Frame culled = drawCrowns(crowns, camera);
    const uint64_t hidden = stats.spheresHidden - before;
    const FrameDiff diff = compareFrames(every, culled, kBackground, 0);
    check.expect("far crowns: they fill much of the view", diff.covered > kWidth * kHeight / 6,
                 std::to_string(diff.covered) + " pixels");
    // Spheres a dozen pixels across wholly cover 4x4 cells, so more than half of the
    // spheres, behind a crown's outer layers, are left out (with 8x8 cells, a seventh).
    check.expect("far crowns: over half the spheres are left out", hidden > 42000 / 2,
                 std::to_string(hidden) + " of 42000 left out");
    check.expectEqual("far crowns: leaving them out changes no pixel", diff.differing, 0);

    // The same view again: recalled (coarse cells), then culled afresh in fine cells.
    drawCrowns(crowns, camera);
    const uint64_t beforeFine = stats.spheresHidden;
    const Frame fine = drawCrowns(crowns, camera);
    const uint64_t hiddenFine = stats.spheresHidden - beforeFine;
    check.expect("far crowns, still view: finer cells leave more out", hiddenFine > hidden,
                 std::to_string(hiddenFine) + " against " + std::to_string(hidden));
    check.expectEqual("far crowns, still view: no pixel changes",
                      compareFrames(every, fine, kBackground, 0).differing, 0);

    // The last crown grows: the ones before it take their culling over from the frame before
    // (the bound they left copied back, or replayed) and only it is culled afresh.
    right.append({40, 40, -125}, ofColor(255, 255, 255));
    const uint64_t recalledBefore = stats.sphereCullsRecalled;
    const Frame grown = drawCrowns(crowns, camera);
    check.expectEqual("far crowns, one grown: the others recalled",
                      stats.sphereCullsRecalled - recalledBefore, uint64_t{2});
    renderer->setSphereOptions(sphereOptions(true, true, false));
    const Frame everyGrown = drawCrowns(crowns, camera);
    renderer->setSphereOptions(ofGLSphereOptions());
    check.expectEqual("far crowns, one grown: no pixel changes",
                      compareFrames(everyGrown, grown, kBackground, 0).differing, 0);
}
