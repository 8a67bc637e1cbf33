// Spheres grouped by place, and the culler that leaves whole groups out: groups keep boxes
// of their centres as a set grows; culling by group leaves out exactly what culling sphere
// by sphere would; and what it leaves out never wins a depth test (a small CPU depth
// buffer, drawn with and without the culled spheres, ends the same).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DepthBoundCuller.h"
#include "SphereBins.h"
#include "SphereView.h"
#include "ofCamera.h"
#include "ofSphereInstances.h"

namespace {

constexpr float kRadius = 3;
constexpr float kOneBin = 1e9f;  // a side no garden reaches: every sphere in one bin

SphereBins binsOf(const ofSphereInstances& spheres, float edge) {
    SphereBins bins(edge);
    for (size_t i = 0; i < spheres.size(); ++i) {
        bins.add(spheres[i].centre, static_cast<uint32_t>(i));
    }
    return bins;
}

// Random spheres in a box, none within 10 units of the eye (the culler serves point-drawn
// sets, whose spheres all lie beyond the near plane).
void fillRandom(ofSphereInstances& spheres, size_t count, unsigned seed, const ofVec3f& eye) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-60, 60), y(-30, 30), z(-200, -10);
    while (spheres.size() < count) {
        const ofVec3f centre(x(random), y(random), z(random));
        if ((centre - eye).length() > 10) {
            spheres.append(centre, ofColor(200, 100, 50));
        }
    }
}

TEST(SphereBinsTest, KeepsEachCubesBoxAndMembersInOrder) {
    SphereBins bins(10);
    const ofVec3f centres[] = {{1, 1, 1}, {25, 0, 0}, {9, 2, 3}, {-1, 0, 0}, {24, 5, 1}};
    for (uint32_t i = 0; i < 5; ++i) {
        bins.add(centres[i], 100 + i);
    }
    ASSERT_EQ(bins.size(), 5u);
    EXPECT_EQ(bins.setIndex(3), 103u);
    ASSERT_EQ(bins.bins().size(), 3u);  // [0,10), [20,30) and [-10,0) along x
    const SphereBins::Bin& first = bins.bins()[0];
    EXPECT_EQ(first.members, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(first.low, ofVec3f(1, 1, 1));
    EXPECT_EQ(first.high, ofVec3f(9, 2, 3));
    EXPECT_EQ(bins.bins()[1].members, (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(bins.low(), ofVec3f(-1, 0, 0));
    EXPECT_EQ(bins.high(), ofVec3f(25, 5, 3));
    bins.clear();
    EXPECT_EQ(bins.size(), 0u);
    EXPECT_TRUE(bins.bins().empty());
}

// Runs of spheres in one cube, as a tree's branches come, and a return to a cube left behind;
// after clear() the cube last used starts a fresh bin.
TEST(SphereBinsTest, RunsInOneCubeAndReturnsJoinTheRightBin) {
    SphereBins bins(10);
    bins.reserve(7);
    const ofVec3f centres[] = {{1, 1, 1},  {2, 2, 2}, {3, 3, 3}, {15, 1, 1},
                               {16, 1, 1}, {4, 4, 4}, {17, 2, 2}};
    for (uint32_t i = 0; i < 7; ++i) {
        bins.add(centres[i], i);
    }
    ASSERT_EQ(bins.bins().size(), 2u);
    EXPECT_EQ(bins.bins()[0].members, (std::vector<uint32_t>{0, 1, 2, 5}));
    EXPECT_EQ(bins.bins()[0].high, ofVec3f(4, 4, 4));
    EXPECT_EQ(bins.bins()[1].members, (std::vector<uint32_t>{3, 4, 6}));
    EXPECT_EQ(bins.bins()[1].low, ofVec3f(15, 1, 1));
    bins.clear();
    bins.add({18, 3, 3}, 9);
    bins.add({5, 5, 5}, 10);
    ASSERT_EQ(bins.bins().size(), 2u);
    EXPECT_EQ(bins.bins()[0].members, (std::vector<uint32_t>{0}));
    EXPECT_EQ(bins.bins()[0].low, ofVec3f(18, 3, 3));
    EXPECT_EQ(bins.bins()[1].members, (std::vector<uint32_t>{1}));
}

struct View {
    const char* what;
    ofVec3f eye, target;
};

class CullingByBinsTest : public ::testing::TestWithParam<View> {
protected:
    CullingByBinsTest() {
        camera.setPosition(GetParam().eye);
        camera.lookAt(GetParam().target);
    }

    SphereView view() const {
        return SphereView(kRadius, camera.getModelViewMatrix(),
                          camera.getProjectionMatrix(viewport), viewport, 256, true);
    }

    const ofRectangle viewport{0, 0, 96, 72};
    ofCamera camera;
};

// Several sets in a row, as a garden draws them: the bound carries from one to the next.
// Small bins (as the drawer's) and large ones.
TEST_P(CullingByBinsTest, LeavesOutWhatCullingSphereBySphereWould) {
    std::vector<std::unique_ptr<ofSphereInstances>> sets;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        sets.push_back(std::make_unique<ofSphereInstances>(kRadius, 1));
        fillRandom(*sets.back(), 3000, seed, GetParam().eye);
    }
    for (const float binEdge : {2 * kRadius, 8 * kRadius}) {
        SCOPED_TRACE(binEdge);
        DepthBoundCuller byBins, bySphere;
        byBins.cleared(viewport);
        bySphere.cleared(viewport);
        const SphereView v = view();
        for (const auto& spheres : sets) {
            const bool culled =
                byBins.cull(binsOf(*spheres, binEdge), v, camera.getModelViewMatrix());
            EXPECT_EQ(culled,
                      bySphere.cull(binsOf(*spheres, kOneBin), v, camera.getModelViewMatrix()));
            EXPECT_EQ(byBins.visible(), bySphere.visible());
            // A hidden bin counts its spheres off the window too.
            EXPECT_GE(byBins.hidden(), bySphere.hidden());
        }
    }
}

// Window depth of the front hit of the ray through a pixel's centre, or infinity.
double frontDepth(const SphereView& v, const ofMatrix4x4& modelView, const ofVec3f& centre, int px,
                  int py) {
    const ofVec3f c = modelView.transformPoint(centre);
    const double dx = (px + 0.5) * v.windowToRay[0] + v.windowToRay[2];
    const double dy = (py + 0.5) * v.windowToRay[1] + v.windowToRay[3];
    const double a = 1 + dx * dx + dy * dy;
    const double b = dx * c.x + dy * c.y - c.z;
    const double q = static_cast<double>(c.x) * c.x + static_cast<double>(c.y) * c.y +
                     static_cast<double>(c.z) * c.z -
                     static_cast<double>(v.eyeRadius) * v.eyeRadius;
    const double disc = b * b - a * q;
    if (disc < 0 || q <= 0) {
        return std::numeric_limits<double>::infinity();
    }
    return v.depth[0] + v.depth[1] / (q / (b + std::sqrt(disc)));
}

// Draws spheres in order into a depth buffer under GL_LESS; returns which sphere each pixel
// shows (-1: none).
std::vector<int> drawn(const ofSphereInstances& spheres, const std::vector<uint32_t>& which,
                       const SphereView& v, const ofMatrix4x4& modelView, int width, int height) {
    std::vector<double> depth(static_cast<size_t>(width) * height, 1.0);
    std::vector<int> shows(depth.size(), -1);
    for (uint32_t i : which) {
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                const double d = frontDepth(v, modelView, spheres[i].centre, px, py);
                const size_t at = static_cast<size_t>(py) * width + px;
                if (d < depth[at]) {
                    depth[at] = d;
                    shows[at] = static_cast<int>(i);
                }
            }
        }
    }
    return shows;
}

TEST_P(CullingByBinsTest, WhatItLeavesOutNeverShows) {
    ofSphereInstances spheres(kRadius, 1);
    fillRandom(spheres, 1500, 11, GetParam().eye);
    DepthBoundCuller culler;
    culler.cleared(viewport);
    const SphereView v = view();
    const ofMatrix4x4 modelView = camera.getModelViewMatrix();
    std::vector<uint32_t> all(spheres.size());
    for (uint32_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    const bool culled = culler.cull(binsOf(spheres, 8 * kRadius), v, modelView);
    const std::vector<uint32_t> shown = culled ? culler.visible() : all;
    EXPECT_EQ(drawn(spheres, shown, v, modelView, 96, 72),
              drawn(spheres, all, v, modelView, 96, 72));
    EXPECT_LT(shown.size(), all.size()) << "a crowded view leaves spheres out";
}

const View kViews[] = {
    {"ahead", {0, 0, 0}, {0, 0, -1}},
    {"from the side, half the spheres off the window", {-40, 5, -60}, {60, 0, -80}},
    {"from above", {0, 120, -100}, {0, 0, -140}},
    {"from inside the crowd", {0, 0, -100}, {10, -5, -200}},
};

INSTANTIATE_TEST_SUITE_P(Views, CullingByBinsTest, ::testing::ValuesIn(kViews),
                         [](const ::testing::TestParamInfo<View>& param) {
                             std::string name;
                             for (const char* c = param.param.what; *c != 0; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// Bins are left out whole: those behind a wall of near spheres drawn before count as
// hidden, those off the window not at all.
TEST(CullingByBinsWholeTest, LeavesOutHiddenAndOffWindowBinsWhole) {
    const ofRectangle viewport{0, 0, 480, 360};
    ofCamera camera;  // at the origin, looking down -z
    ofSphereInstances wall(kRadius, 1);
    for (int i = 0; i < 400; ++i) {  // close, across the whole view
        wall.append({-40.f + 4.f * static_cast<float>(i % 20),
                     -30.f + 3.f * static_cast<float>(i / 20), -20},
                    ofColor(255, 0, 0));
    }
    ofSphereInstances far(kRadius, 1);
    for (int i = 0; i < 50; ++i) {  // straight behind it
        far.append({static_cast<float>(i % 5), static_cast<float>(i / 5), -300},
                   ofColor(0, 255, 0));
    }
    for (int i = 0; i < 50; ++i) {  // off to the side
        far.append({500.f + static_cast<float>(i), 0, -300}, ofColor(0, 0, 255));
    }
    DepthBoundCuller culler;
    culler.cleared(viewport);
    const ofMatrix4x4 modelView = camera.getModelViewMatrix();
    const SphereView view(kRadius, modelView, camera.getProjectionMatrix(viewport), viewport, 256,
                          true);
    culler.cull(binsOf(wall, 8 * kRadius), view, modelView);
    EXPECT_TRUE(culler.cull(binsOf(far, 8 * kRadius), view, modelView));
    EXPECT_TRUE(culler.visible().empty());
    EXPECT_EQ(culler.hidden(), 50u);
}

}  // namespace
