// The CPU culler behind point-drawn spheres: which spheres it leaves out, how it numbers
// the rest, and how long what it learnt about the depth buffer lasts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DepthBoundCuller.h"
#include "SphereView.h"
#include "ofCamera.h"
#include "ofSphereInstances.h"

namespace {

using Indices = std::vector<uint32_t>;

// A camera at the origin looking down -z over a 480x360 viewport; spheres of radius 3.
class DepthBoundCullerTest : public ::testing::Test {
protected:
    static constexpr float kRadius = 3;
    const ofRectangle viewport{0, 0, 480, 360};
    ofCamera camera;
    DepthBoundCuller culler;

    // The GPU copy holds the spheres not marked in `repeats` (a bit per sphere).
    bool cull(const ofSphereInstances& spheres, const std::vector<uint64_t>* repeats = nullptr) {
        SphereBins bins(8 * kRadius);
        for (size_t i = 0; i < spheres.size(); ++i) {
            if (repeats == nullptr || ((*repeats)[i / 64] >> (i % 64) & 1) == 0) {
                bins.add(spheres[i].centre, static_cast<uint32_t>(i));
            }
        }
        const ofMatrix4x4 modelView = camera.getModelViewMatrix();
        const SphereView view(kRadius, modelView, camera.getProjectionMatrix(viewport), viewport,
                              64, true);
        return culler.cull(bins, view, modelView);
    }
};

const ofVec3f kNear(0, 0, -20);    // covers the middle of the view
const ofVec3f kBehind(0, 0, -60);  // straight behind it
const ofVec3f kBeside(25, 0, -60);

TEST_F(DepthBoundCullerTest, KnowsNothingBeforeTheFirstClear) {
    ofSphereInstances spheres(kRadius, 1);
    spheres.append(kNear, ofColor(255, 0, 0));
    spheres.append(kBehind, ofColor(0, 255, 0));
    EXPECT_FALSE(cull(spheres));
    EXPECT_EQ(culler.hidden(), 0u);
}

TEST_F(DepthBoundCullerTest, LeavesOutOnlyWhatIsBehindAnEarlierSphere) {
    culler.cleared(viewport);
    ofSphereInstances spheres(kRadius, 1);
    spheres.append(kBehind, ofColor(0, 255, 0));  // before the near one: it shows
    spheres.append(kNear, ofColor(255, 0, 0));
    spheres.append(kBehind, ofColor(0, 0, 255));  // after it: hidden
    spheres.append(kBeside, ofColor(0, 0, 255));
    EXPECT_TRUE(cull(spheres));
    EXPECT_EQ(culler.visible(), (Indices{0, 1, 3}));
    EXPECT_EQ(culler.hidden(), 1u);
}

TEST_F(DepthBoundCullerTest, AllShownMeansDrawEverything) {
    culler.cleared(viewport);
    ofSphereInstances spheres(kRadius, 1);
    spheres.append(kNear, ofColor(255, 0, 0));
    spheres.append(kBeside, ofColor(0, 255, 0));
    EXPECT_FALSE(cull(spheres));
    EXPECT_EQ(culler.hidden(), 0u);
}

TEST_F(DepthBoundCullerTest, NumbersSpheresAmongThoseThatAreNotRepeats) {
    culler.cleared(viewport);
    ofSphereInstances spheres(kRadius, 1);
    spheres.append(kNear, ofColor(255, 0, 0));
    spheres.append(kNear, ofColor(255, 0, 0));  // a repeat: not in the GPU copy
    spheres.append(kBehind, ofColor(0, 255, 0));
    spheres.append(kBeside, ofColor(0, 0, 255));
    const std::vector<uint64_t> repeats = {uint64_t{1} << 1};
    EXPECT_TRUE(cull(spheres, &repeats));
    EXPECT_EQ(culler.visible(), (Indices{0, 2}));
}

TEST_F(DepthBoundCullerTest, RemembersEarlierSetsUntilTheNextClear) {
    culler.cleared(viewport);
    ofSphereInstances front(kRadius, 1);
    front.append(kNear, ofColor(255, 0, 0));
    ofSphereInstances back(kRadius, 1);
    back.append(kBehind, ofColor(0, 255, 0));
    cull(front);
    EXPECT_TRUE(cull(back));
    EXPECT_TRUE(culler.visible().empty());

    culler.cleared(viewport);
    EXPECT_FALSE(cull(back));
    EXPECT_EQ(culler.hidden(), 0u);
}

// A patch saved after a cull and put back over a fresh bound hides what that cull's spheres
// hid, in coarse and fine cells alike; one from another cell size is ignored.
TEST_F(DepthBoundCullerTest, APatchPutBackHidesWhatItsCullHid) {
    ofSphereInstances front(kRadius, 1);
    front.append(kNear, ofColor(255, 0, 0));
    ofSphereInstances back(kRadius, 1);
    back.append(kBehind, ofColor(0, 255, 0));
    back.append(kBeside, ofColor(0, 0, 255));
    for (int cell : {DepthBoundCuller::kCoarseCell, DepthBoundCuller::kFineCell}) {
        SCOPED_TRACE(cell);
        culler.cleared(viewport, cell);
        cull(front);
        DepthBoundCuller::Patch patch;
        culler.savePatch(patch);
        EXPECT_LE(patch.box[0], patch.box[1]);
        EXPECT_LT(patch.cells.size(), static_cast<size_t>(480 / cell) * (360 / cell));

        culler.cleared(viewport, cell);
        culler.restorePatch(patch);
        EXPECT_TRUE(cull(back));
        EXPECT_EQ(culler.visible(), (Indices{1}));

        const int other = cell == DepthBoundCuller::kCoarseCell ? DepthBoundCuller::kFineCell
                                                                : DepthBoundCuller::kCoarseCell;
        culler.cleared(viewport, other);
        culler.restorePatch(patch);
        EXPECT_FALSE(cull(back));
    }
}

}  // namespace
