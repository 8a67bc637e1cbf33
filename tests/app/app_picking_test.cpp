// The ground point under the pointer and the tree selected near it, frame by frame.
#include <cmath>

#include "AppFixture.h"

namespace {
class Picking : public AppFixture {
protected:
    // Plants a tree at a given offset from the current ground point, without growing it.
    void addTreeAt(const ofVec3f& p) { app().trees.push_back(new Tree(p, 0.f)); }
};
}  // namespace

TEST_F(Picking, GroundUnderThePointerWithNoTrees) {
    pointAt(512, 600);
    EXPECT_TRUE(app().groundHit);
    EXPECT_NEAR(app().groundPoint.y, 0, 1e-3);
    EXPECT_NEAR(app().groundPoint.x, 0, 1e-3);
    EXPECT_LT(app().groundPoint.z, 50);
    EXPECT_EQ(app().selectedTree, -1);
    EXPECT_EQ(app().mouseScreen, ofVec3f(512, 600, 0));
    // The ray starts at depth 0, about 13.3 units in front of the eye, and ends on the far plane.
    EXPECT_NEAR((app().mouseNear - ofVec3f(0, 10, 50)).dot(ofVec3f(0, 0, -1)), 13.3, 0.05);
    EXPECT_EQ(app().mouseDirection, app().mouseFar - app().mouseNear);
}

TEST_F(Picking, SkyGivesNoHitAndNoSelection) {
    pointAt(512, 600);
    addTreeAt(app().groundPoint);
    pointAt(512, 100);
    EXPECT_FALSE(app().groundHit);
    EXPECT_EQ(app().selectedTree, -1);
}

TEST_F(Picking, SelectionRule) {
    pointAt(512, 600);
    const ofVec3f p = app().groundPoint;
    struct Case {
        const char* name;
        std::vector<float> distances;
        int selected;
    } cases[] = {
        {"just inside", {29.9f}, 0},
        {"exactly 30 is out", {30.f}, -1},
        {"nearest wins", {10.f, 5.f, 7.f}, 1},
        {"ties go to the lower index", {10.f, 5.f, 5.f}, 1},
        {"all out of reach", {31.f, 45.f}, -1},
    };
    for (const Case& c : cases) {
        for (Tree* t : app().trees) {
            delete t;
        }
        app().trees.clear();
        for (float d : c.distances) {
            addTreeAt(p + ofVec3f(d, 0, 0));
        }
        app().updateSelectedTree();
        EXPECT_EQ(app().selectedTree, c.selected) << c.name;
    }
}

TEST_F(Picking, SelectionFollowsThePointer) {
    pointAt(512, 600);
    addTreeAt(app().groundPoint);
    pointAt(512, 600);
    EXPECT_EQ(app().selectedTree, 0);
    pointAt(900, 420);
    EXPECT_EQ(app().selectedTree, -1);
    pointAt(512, 600);
    EXPECT_EQ(app().selectedTree, 0);
}

TEST_F(Picking, LevelCameraPicksAllGroundInViewAndASteepOneNone) {
    pointAt(512, 767);  // bottom edge: the nearest visible ground, about 17.3 units deep
    ASSERT_TRUE(app().groundHit);
    EXPECT_NEAR(50 - app().groundPoint.z, 17.3, 0.2);
    for (int i = 0; i < 31; ++i) {
        press(OF_KEY_DOWN);
    }
    for (int y : {0, 384, 767}) {
        pointAt(512, y);
        EXPECT_FALSE(app().groundHit) << "pointer y " << y;
    }
}

TEST_F(Picking, GroundIsPickedFromBelow) {
    app().camera.setPosition(0, -10, 50);
    pointAt(512, 0);
    EXPECT_TRUE(app().groundHit);
    EXPECT_NEAR(app().groundPoint.y, 0, 1e-3);
}

TEST_F(Picking, GroundEndsAtItsEdge) {
    app().camera.setPosition(4990, 10, 0);
    app().camera.lookAt({5100, 0, 0});
    pointAt(512, 700);
    EXPECT_FALSE(app().groundHit);  // meets the plane beyond x = 5000
    app().camera.lookAt({4900, 0, 0});
    pointAt(512, 700);
    EXPECT_TRUE(app().groundHit);
}
