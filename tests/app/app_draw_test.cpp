// What one frame draws, in order, through a recording backend.
#include "AppFixture.h"
#include "ofRecordingRenderer.h"

namespace {
using Call = ofRecordingRenderer::Call;

// Records what a frame draws. The base fixture has to set up the window and the application first,
// and recording ends before the application is torn down.
class Frame : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        world_.startRecording();
    }
    void TearDown() override {
        world_.stopRecording();
        AppFixture::TearDown();
    }
    std::vector<Call> drawFrame() {
        // Drops what was recorded earlier, so the first call returned is this frame's first.
        recorder.calls.clear();
        ofSetupScreen();
        app().draw();
        return recorder.calls;
    }
    static std::vector<Call> ofKind(const std::vector<Call>& calls, Call::Kind kind) {
        std::vector<Call> out;
        for (const Call& c : calls) {
            if (c.kind == kind) {
                out.push_back(c);
            }
        }
        return out;
    }
    // Window-pixel corners of a shape drawn in the screen set-up.
    static ofVec3f topLeft(const Call& c) {
        // Points run from -1 to 1 with y upward, while pixels run from 0 to 1024 and 0 to 768 with
        // y downward: x = 0 gives 512, y = 1 gives 0.
        return {(c.points[0].x + 1) * 512.f, (1 - c.points[0].y) * 384.f, 0};
    }
    static ofVec3f size(const Call& c) {
        // Corner 2 is taken as the one diagonally opposite corner 0, so the two give both width
        // and height.
        return {(c.points[2].x - c.points[0].x) * 512.f, (c.points[0].y - c.points[2].y) * 384.f,
                0};
    }
    ofRecordingRenderer& recorder = world_.recorder;
};

ofFloatColor rgba(int r, int g, int b, int a = 255) {
    return ofColor(r, g, b, a).toFloat();
}
}  // namespace

TEST_F(Frame, SkyGroundTreesRingBarsHelpInOrder) {
    // The tree is planted at the ground point this frame finds, so the pointer must be placed
    // before the key press.
    pointAt(512, 600);
    // Three different values, so each bar has a height of its own: 40 pixels times the value,
    // giving 30, 20 and 10.
    app().valence = 0.75f;
    app().excitement = 0.5f;
    app().engagement = 0.25f;
    press(' ');
    pointAt(512, 600);
    std::vector<Call> calls = drawFrame();

    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].kind, Call::Clear);
    EXPECT_EQ(calls[0].color, rgba(99, 217, 240));
    auto meshes = ofKind(calls, Call::Mesh);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].color, rgba(250, 226, 137));
    EXPECT_EQ(ofKind(calls, Call::Spheres).size(), 1u);
    auto rings = ofKind(calls, Call::OutlineShape);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].color, rgba(70, 0, 0));

    auto filled = ofKind(calls, Call::FilledShape);
    ASSERT_EQ(filled.size(), 6u);  // three bars, three swatches
    const struct {
        ofFloatColor color;
        float x, height;
    } bars[] = {{rgba(247, 63, 104, 205), 512, 30},
                {rgba(15, 247, 25, 205), 524, 20},
                {rgba(50, 129, 255, 205), 538, 10}};
    // The bars come first among the filled shapes. They start at the pointer's x plus 0, 12 and 26
    // and share its y as their top edge.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(filled[i].color, bars[i].color) << i;
        EXPECT_NEAR(topLeft(filled[i]).x, bars[i].x, 1e-3) << i;
        EXPECT_NEAR(topLeft(filled[i]).y, 600, 1e-3) << i;
        EXPECT_NEAR(size(filled[i]).x, 10, 1e-3) << i;
        EXPECT_NEAR(size(filled[i]).y, bars[i].height, 1e-3) << i;
    }
    for (int i = 0; i < 3; ++i) {
        // Each swatch repeats its bar's colour, with rows 14 pixels apart: tops at 14, 28 and 42.
        EXPECT_EQ(filled[3 + i].color, bars[i].color) << "swatch " << i;
        EXPECT_NEAR(topLeft(filled[3 + i]).x, 1024 - 110, 1e-3);
        EXPECT_NEAR(topLeft(filled[3 + i]).y, 14 + 14 * i, 1e-3);
        EXPECT_NEAR(size(filled[3 + i]).x, 30, 1e-3);
        EXPECT_NEAR(size(filled[3 + i]).y, 10, 1e-3);
    }
    auto texts = ofKind(calls, Call::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text,
              "\n FPS: 0\n CONTROLS:\n   look- arrow keys\n   move- wasd\n   grow tree- "
              "spacebar\n   destroy tree- r\n   toggle help- h");
    EXPECT_EQ(texts[0].color, rgba(0, 0, 0));
    EXPECT_NEAR(texts[0].where.x, 40, 1e-3);
    EXPECT_NEAR(texts[0].where.y, 10, 1e-3);
    EXPECT_EQ(texts[1].text, "\nValence:\nExcitement:\nEnthusiasm:");
    EXPECT_NEAR(texts[1].where.x, 1024 - 200, 1e-3);
    // Depth testing is off for the overlay and on again at the end.
    EXPECT_EQ(calls.back().kind, Call::DepthTest);
    EXPECT_EQ(calls.back().count, 1u);
    EXPECT_TRUE(ofGetDepthTest());
}

TEST_F(Frame, OverTheSkyNoRingAndWithoutHelpOnlyTheBars) {
    // This high in the window the ray misses the ground, so there is no ground point for a ring.
    pointAt(512, 100);
    app().showHelp = false;
    std::vector<Call> calls = drawFrame();
    EXPECT_TRUE(ofKind(calls, Call::OutlineShape).empty());
    EXPECT_TRUE(ofKind(calls, Call::Text).empty());
    EXPECT_EQ(ofKind(calls, Call::FilledShape).size(), 3u);  // zero-height bars, still drawn
}

TEST_F(Frame, RightBlockFollowsTheWindowWidth) {
    ofGetWindowState().width = 800;
    std::vector<Call> calls = drawFrame();
    auto texts = ofKind(calls, Call::Text);
    ASSERT_EQ(texts.size(), 2u);
    // The block starts 200 pixels in from the right edge: 800 - 200 = 600.
    EXPECT_NEAR(texts[1].where.x, 600, 1e-3);
    ofGetWindowState().frameRate = 59.94f;
    calls = drawFrame();
    // These 13 characters are the whole frame rate line with the line breaks around it.
    EXPECT_EQ(ofKind(calls, Call::Text)[0].text.substr(0, 13), "\n FPS: 59.94\n");
}
