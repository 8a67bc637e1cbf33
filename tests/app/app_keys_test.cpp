// Keyboard commands: look, move, help, plant and grow, destroy.
#include <cmath>

#include "AppFixture.h"

namespace {
constexpr double kDeg = 180.0 / 3.14159265358979323846;

// The look direction has unit length, so its y is the sine of the pitch.
double pitchDegrees(const ofVec3f& look) {
    return std::asin(look.y) * kDeg;
}
// Heading 0 looks along -z and grows towards +x, so a turn to the left is negative.
double headingDegrees(const ofVec3f& look) {
    return std::atan2(look.x, -look.z) * kDeg;
}

class Keys : public AppFixture {};
}  // namespace

TEST_F(Keys, OppositeLookPressesRestoreTheView) {
    const std::pair<int, int> pairs[] = {{OF_KEY_LEFT, OF_KEY_RIGHT}, {OF_KEY_UP, OF_KEY_DOWN}};
    for (auto [there, back] : pairs) {
        ofVec3f before = app().camera.getLookAtDir();
        press(there);
        ofVec3f turned = app().camera.getLookAtDir();
        // Each press turns the view by atan(0.05), about 2.86 degrees. Rounding can push the dot
        // product just past 1, where acos gives NaN, hence the cap.
        EXPECT_NEAR(std::acos(std::min(1.f, before.dot(turned))) * kDeg, std::atan(0.05) * kDeg,
                    1e-2);
        press(back);
        EXPECT_NEAR(app().camera.getLookAtDir().distance(before), 0, 1e-5);
        EXPECT_NEAR(app().camera.getSideDir().y, 0, 1e-6);  // never rolls
    }
    press(OF_KEY_LEFT);
    EXPECT_LT(headingDegrees(app().camera.getLookAtDir()), 0);  // turned left
}

// 31 presses of 2.862 degrees make 88.7. The 32nd passes the vertical at 91.6, which reads as a
// pitch of 180 - 91.6 = 88.4 with the heading turned to 180.
TEST_F(Keys, ThirtyOneUpPressesTiltToNearlyVerticalThenTheViewFlips) {
    for (int i = 0; i < 31; ++i) {
        press(OF_KEY_UP);
    }
    ofVec3f look = app().camera.getLookAtDir();
    EXPECT_NEAR(pitchDegrees(look), 88.7, 0.1);
    EXPECT_NEAR(headingDegrees(look), 0, 1e-3);
    press(OF_KEY_UP);
    look = app().camera.getLookAtDir();
    EXPECT_NEAR(pitchDegrees(look), 88.4, 0.1);
    EXPECT_NEAR(std::fabs(headingDegrees(look)), 180, 1e-3);
    EXPECT_EQ(app().camera.getPosition(), ofVec3f(0, 10, 50));
}

TEST_F(Keys, MovesFollowTheViewDirection) {
    // 16 presses tilt the view down by 45.8 degrees, and one unit forward then lowers the eye by
    // sin 45.8 = 0.717.
    for (int i = 0; i < 16; ++i) {
        press(OF_KEY_DOWN);
    }
    press('w');
    EXPECT_NEAR(10 - app().camera.getPosition().y, 0.717, 1e-3);
    press('s');
    EXPECT_NEAR(app().camera.getPosition().distance({0, 10, 50}), 0, 1e-5);
    // Moving sideways stays level even with the view tilted.
    press('d');
    EXPECT_NEAR(app().camera.getPosition().distance({1, 10, 50}), 0, 1e-5);

    takePrinted();
    // Called directly, since press() swallows the output checked here.
    app().keyPressed('a');
    EXPECT_EQ(takePrinted(), "a\n");
    EXPECT_NEAR(app().camera.getPosition().distance({0, 10, 50}), 0, 1e-5);
}

TEST_F(Keys, ShiftedLettersAndOtherCodesDoNothing) {
    pointAt(512, 600);
    // The type is spelled out because a braced list mixing char and int has no single type to
    // deduce.
    for (int key : std::initializer_list<int>{'W', 'A', 'S', 'D', 'H', 'R', 'x', '1', 13, 27, 255,
                                              -1, 100000}) {
        takePrinted();
        app().keyPressed(key);
        app().keyReleased(key);
        EXPECT_EQ(takePrinted(), "") << key;
    }
    EXPECT_EQ(app().camera.getPosition(), ofVec3f(0, 10, 50));
    EXPECT_EQ(app().camera.getLookAtDir(), ofVec3f(0, 0, -1));
    EXPECT_TRUE(app().showHelp);
    EXPECT_TRUE(app().trees.empty());
}

TEST_F(Keys, HelpToggles) {
    press('h');
    EXPECT_FALSE(app().showHelp);
    press('h');
    EXPECT_TRUE(app().showHelp);
}

TEST_F(Keys, SpacePlantsOverGroundAndGrowsTheSelectedTreeByEngagement) {
    pointAt(512, 100);
    press(' ');
    EXPECT_TRUE(app().trees.empty()) << "nothing selected and no ground";

    pointAt(512, 600);
    app().valence = 0.75f;
    press(' ');
    ASSERT_EQ(app().trees.size(), 1u);
    Tree* tree = app().trees[0];
    EXPECT_EQ(tree->getPosition(), app().groundPoint);
    EXPECT_GE(tree->getNumBranches(), 1);
    EXPECT_EQ(app().selectedTree, -1);  // selected from the next frame on
    pointAt(512, 600);
    EXPECT_EQ(app().selectedTree, 0);

    size_t nodes = tree->getNumNodes();
    // Growth follows engagement: at 0 even twenty presses add no node.
    app().engagement = 0.f;
    for (int i = 0; i < 20; ++i) {
        press(' ');
    }
    EXPECT_EQ(tree->getNumNodes(), nodes);
    EXPECT_EQ(app().trees.size(), 1u) << "a press on a selected tree never plants";
    app().engagement = 1.f;
    press(' ');
    EXPECT_GT(tree->getNumNodes(), nodes);
}

TEST_F(Keys, TwoPressesBeforeTheNextFramePlantTwoTrees) {
    pointAt(512, 600);
    // The selection is refreshed by update(), not by a key press, so the second press still finds
    // no tree selected and plants again.
    press(' ');
    press(' ');
    ASSERT_EQ(app().trees.size(), 2u);
    EXPECT_EQ(app().trees[0]->getPosition(), app().trees[1]->getPosition());
    pointAt(512, 600);
    EXPECT_EQ(app().selectedTree, 0);  // the earlier tree wins the tie
}

TEST_F(Keys, ReleasingRDestroysTheSelectedTree) {
    // With the eye 10 units up and the pointer 36 pixels below the horizon, 212 pixels span about
    // 10 * 212 / 36 = 59 units. That is beyond the selection reach of 30, so each press plants a
    // tree.
    const int xs[] = {300, 512, 724};
    for (int x : xs) {
        pointAt(x, 420);
        press(' ');
    }
    ASSERT_EQ(app().trees.size(), 3u);
    Tree* first = app().trees[0];
    Tree* last = app().trees[2];
    pointAt(512, 420);
    ASSERT_EQ(app().selectedTree, 1);
    press('r');  // pressing does nothing
    EXPECT_EQ(app().trees.size(), 3u);
    release('r');
    ASSERT_EQ(app().trees.size(), 2u);
    // The trees on both sides survive as the same objects in the same order.
    EXPECT_EQ(app().trees[0], first);
    EXPECT_EQ(app().trees[1], last);
}

TEST_F(Keys, AStaleSelectionPastTheEndIsIgnored) {
    pointAt(512, 600);
    press(' ');
    pointAt(512, 600);
    ASSERT_EQ(app().selectedTree, 0);
    release('r');
    ASSERT_TRUE(app().trees.empty());
    EXPECT_EQ(app().selectedTree, 0);  // until the next update
    app().engagement = 1.f;
    // The old index 0 is not -1, so the press does not plant, and there is no tree at that index
    // to grow or destroy.
    press(' ');
    release('r');
    EXPECT_TRUE(app().trees.empty());
    pointAt(512, 600);
    EXPECT_EQ(app().selectedTree, -1);
}
