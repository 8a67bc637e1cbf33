#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "scenes.h"

namespace {
using Garden = std::vector<std::unique_ptr<ofSphereInstances>>;

// A small garden the way trees grow: stacked spheres 1 apart, forks at the very same
// centre, translucent and opaque, far ones, one close to the eye, one across the window's
// edge, over a ground quad.
void plantGarden(Garden& trees) {
    const ofVec3f roots[] = {{-20, 0, -40},     {0, 0, -60},   {25, 0, -90},
                             {-102.5f, 0, -80}, {-34, 0, -75}, {10, 0, 38}};
    int tree = 0;
    for (const ofVec3f& root : roots) {
        auto spheres = std::make_unique<ofSphereInstances>(3, 2);
        for (int step = 1; step <= 6; ++step) {
            ofVec3f at = root + ofVec3f(0, static_cast<float>(step), 0);
            if (step > 3) {
                at += ofVec3f(static_cast<float>(step % 2 * 3 - 1), 0, static_cast<float>(tree));
            }
            const int repeats = step % 3 + 1;
            for (int i = 0; i < repeats; ++i) {
                // Repeats take other colours: they must not show.
                spheres->append(at, ofColor(static_cast<unsigned char>(40 * step + 60 * i),
                                            static_cast<unsigned char>(200 - 30 * tree),
                                            static_cast<unsigned char>(90 + 50 * i),
                                            step % 2 == 0 ? 255 : 200));
            }
        }
        trees.push_back(std::move(spheres));
        ++tree;
    }
}

Frame drawGarden(const Garden& trees, ofCamera& camera) {
    ofBackground(kBackground.r, kBackground.g, kBackground.b);
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    ofMesh ground = ofMesh::plane(400, 400, 1, 1);
    fill(kWhite);
    ofPushMatrix();
    ofRotate(-90, 1, 0, 0);
    ground.draw();
    ofPopMatrix();
    for (const auto& spheres : trees) {
        spheres->draw();
    }
    camera.end();
    ofDisableDepthTest();
    return snapshot();
}

}  // namespace

// Repeats left out, points where the view allows, quads elsewhere: the picture is the same
// whichever the renderer picks.
void sceneSphereChoices(Checker& check) {
    ofGLRenderer* renderer = installedRenderer(check);
    if (renderer == nullptr) {
        return;
    }
    const ofGLUploadStats& stats = renderer->getUploadStats();
    ofCamera camera;
    camera.setPosition(0, 8, 50);
    Garden trees;
    plantGarden(trees);

    // Behind the eye: nothing to draw.
    ofSphereInstances behind(3, 2);
    behind.append({0, 8, 80}, kRed);
    const ofGLUploadStats before = stats;
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    behind.draw();
    camera.end();
    check.expectEqual("a set behind the eye is skipped",
                      stats.sphereDrawsSkipped - before.sphereDrawsSkipped, uint64_t{1});

    // Without the depth test a repeat blends again, so it is drawn.
    ofBackground(0, 0, 0);
    ofSphereInstances glass(20, 2);
    glass.append({240, 180, 0}, ofColor(255, 255, 255, 128));
    glass.append({240, 180, 0}, ofColor(255, 255, 255, 128));
    glass.draw();
    check.expectPixel("a repeat blends again without the depth test", 240, 180,
                      ofColor(192, 192, 192), 2);

    // The garden under one more choice at a time, each frame compared with an earlier one.
    struct Step {
        const char* what;  // the comparison's check, or what the reference is
        ofGLSphereOptions options;
        int against;    // the step compared with; -1: none
        int tolerance;  // per colour channel
        int perMille;   // covered pixels that may differ
    };
    enum { kPlain, kRepeats, kPoints, kPointsAndRepeats, kDefault };
    const Step steps[] = {
        {"every choice off", sphereOptions(false, false, false), -1, 0, 0},
        {"leaving repeats out changes no pixel", sphereOptions(true, false, false), kPlain, 0, 0},
        {"points look like quads, up to a few outline pixels", sphereOptions(false, true, false),
         kPlain, 8, 3},
        {"points without repeats change no pixel either", sphereOptions(true, true, false), kPoints,
         0, 0},
        {"leaving hidden spheres out changes no pixel", ofGLSphereOptions(), kPointsAndRepeats, 0,
         0},
    };
    Frame frames[std::size(steps)];
    ofGLUploadStats counted[std::size(steps)];  // what each step's frame added
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        renderer->setSphereOptions(step.options);
        const ofGLUploadStats start = stats;
        frames[i] = drawGarden(trees, camera);
        counted[i].sphereRepeatsSkipped = stats.sphereRepeatsSkipped - start.sphereRepeatsSkipped;
        counted[i].sphereDrawsAsPoints = stats.sphereDrawsAsPoints - start.sphereDrawsAsPoints;
        counted[i].sphereDrawsAsQuads = stats.sphereDrawsAsQuads - start.sphereDrawsAsQuads;
        if (step.against < 0) {
            continue;
        }
        FrameDiff diff =
            compareFrames(frames[step.against], frames[i], kBackground, step.tolerance);
        if (i == kRepeats) {
            check.expect("the garden covers a sizeable area", diff.covered > 10000,
                         std::to_string(diff.covered) + " pixels");
        }
        check.expect(step.what, diff.differing * 1000 <= diff.covered * step.perMille,
                     std::to_string(diff.differing) + " of " + std::to_string(diff.covered) +
                         " pixels differ");
    }
    renderer->setSphereOptions(ofGLSphereOptions());
    check.expectEqual("repeated centres are not sent", counted[kRepeats].sphereRepeatsSkipped,
                      uint64_t{6 * 6});
    check.expectEqual("far trees are drawn as points", counted[kPoints].sphereDrawsAsPoints,
                      uint64_t{5});
    check.expectEqual("the tree beside the eye is drawn as quads",
                      counted[kPoints].sphereDrawsAsQuads, uint64_t{1});

    // The tree at x = -102.5 has every centre just off the window's left edge; GL drops a
    // point whose centre is outside the view, so the points must have been moved in.
    ofVec3f edge = toWindow(camera, {-100.5f, 5, -80});
    check.expect("the tree across the edge has its centres off the window", edge.x < 0,
                 "x = " + std::to_string(edge.x));
    const Frame& reference = frames[kPlain];
    const Frame& asPoints = frames[kPoints];
    int inkAtEdge = 0, wrongAtEdge = 0;
    for (size_t p = 0; p < reference.size(); p += 4 * kWidth) {
        for (size_t x = 0; x < 3; ++x) {
            const unsigned char* want = &reference[p + 4 * x];
            const unsigned char* got = &asPoints[p + 4 * x];
            inkAtEdge += want[0] != kBackground.r && want[0] != kWhite.r ? 1 : 0;
            wrongAtEdge += std::memcmp(want, got, 3) != 0 ? 1 : 0;
        }
    }
    check.expect("the tree across the edge shows at the edge", inkAtEdge > 10,
                 std::to_string(inkAtEdge) + " pixels");
    check.expectEqual("points across the window's edge draw their inside part", wrongAtEdge, 0);

    // A repeat is left out up to 32 spheres after the centre it repeats, also when the set
    // grew between two uploads; 33 after, or with only x the same, it is sent. (Only under the
    // depth test: without it a repeat blends again.)
    ofSphereInstances line(1, 2);
    auto onLine = [](int k) { return ofVec3f(static_cast<float>(k) * 0.5f - 10.f, 8, -60); };
    for (int k = 0; k < 40; ++k) {
        line.append(onLine(k), kRed);
    }
    line.append(onLine(8), kRed);  // 32 after: left out
    line.append(onLine(8), kRed);  // 33 after the first, 1 after the repeat: left out
    line.append(onLine(9), kRed);  // 33 after: sent
    const uint64_t skippedBefore = stats.sphereRepeatsSkipped;
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    line.draw();
    ofDisableDepthTest();
    camera.end();
    check.expectEqual("repeats within the window are left out",
                      stats.sphereRepeatsSkipped - skippedBefore, uint64_t{2});
    line.append(onLine(11), kRed);                     // 32 after: left out
    line.append(onLine(10), kRed);                     // 34 after: sent
    line.append(onLine(20) + ofVec3f(0, 1, 0), kRed);  // x only: sent
    const uint64_t grownBefore = stats.sphereRepeatsSkipped;
    camera.begin(ofRectangle(0, 0, kWidth, kHeight));
    ofEnableDepthTest();
    line.draw();
    ofDisableDepthTest();
    camera.end();
    check.expectEqual("repeats across two uploads are left out as in one",
                      stats.sphereRepeatsSkipped - grownBefore, uint64_t{1});
}

// Spheres behind what was drawn before them, in the same set and in later ones, are left
// out; the picture is the same.
void sceneHiddenSpheres(Checker& check) {
    ofGLRenderer* renderer = installedRenderer(check);
    if (renderer == nullptr) {
        return;
    }
    const ofGLUploadStats& stats = renderer->getUploadStats();
    ofCamera camera;
    camera.setPosition(0, 0, 50);
    // One set: a sphere close to the eye, then small ones straight behind it, then one
    // beside it that shows. A second set: a wall of big translucent spheres; a third set
    // behind the wall, but for one sphere above it.
    ofSphereInstances front(3, 2);
    front.append({-2, 0, 30}, kRed);
    for (int i = 0; i < 9; ++i) {
        float x = static_cast<float>(i % 3 - 1) * 2.f - 4.f;
        float y = static_cast<float>(i / 3 - 1) * 2.f;
        front.append({x, y, -20}, ofColor(0, static_cast<unsigned char>(20 * i), 255, 200));
    }
    front.append({-20, 0, -20}, kGreen);
    ofSphereInstances wall(12, 2);
    for (int i = 0; i < 3; ++i) {
        wall.append({10.f + 8.f * static_cast<float>(i), 0, 0}, ofColor(255, 255, 0, 200));
    }
    ofSphereInstances behind(3, 2);
    for (int i = 0; i < 6; ++i) {
        behind.append({12.f + 3.f * static_cast<float>(i), 0, -100}, kBlue);
    }
    behind.append({18, 40, -100}, kBlue);

    Frame frames[2];
    uint64_t hidden[2] = {};
    for (int i = 0; i < 2; ++i) {
        ofGLSphereOptions options;
        options.cullHidden = i == 1;
        renderer->setSphereOptions(options);
        ofBackground(kBackground.r, kBackground.g, kBackground.b);
        camera.begin(ofRectangle(0, 0, kWidth, kHeight));
        ofEnableDepthTest();
        const uint64_t before = stats.spheresHidden;
        front.draw();
        wall.draw();
        behind.draw();
        hidden[i] = stats.spheresHidden - before;
        camera.end();
        ofDisableDepthTest();
        frames[i] = snapshot();
    }
    renderer->setSphereOptions(ofGLSphereOptions());
    check.expectEqual("nothing is left out when asked not to", hidden[0], uint64_t{0});
    check.expect("spheres behind others are left out", hidden[1] >= 12,
                 std::to_string(hidden[1]) + " left out");
    FrameDiff diff = compareFrames(frames[0], frames[1], kBackground, 0);
    check.expect("the scene covers a sizeable area", diff.covered > 10000,
                 std::to_string(diff.covered) + " pixels");
    check.expectEqual("leaving them out changes no pixel", diff.differing, 0);
    ofVec3f beside = toWindow(camera, {-20, 0, -20});
    check.expectPixel("a sphere beside the near one shows", beside.x, beside.y, kGreen);
    ofVec3f above = toWindow(camera, {18, 40, -100});
    check.expectPixel("a sphere above the wall shows", above.x, above.y, kBlue);
}
