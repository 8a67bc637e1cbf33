// A garden recorded through the session recorder, then replayed from its file twice: the same
// lines and the same trees each time, with no console, no headset, other window state from
// the window and a different number of audio buffers mixed between frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeEdk.h"
#include "HeadlessWorld.h"
#include "OfflineAudio.h"
#include "ScriptedConsole.h"
#include "SessionRecorder.h"
#include "SessionReplay.h"
#include "ofGraphics.h"
#include "ofRandom.h"
#include "ofRecordingRenderer.h"

namespace {

using Kind = SessionInput::Kind;

// Plays a fixed script of pointer positions and input into a garden while SessionRecorder writes
// it to a file, then feeds the file to SessionReplay and compares printed text and tree shapes.
// record() must come before replay(), as the two share the file at path_; both drive frames
// through makeFrame() and audio through mixBuffers(). During a replay the window, the random seed,
// the headset and the audio are made to differ from the recording, so only the file can make the
// results agree. The last test renders the sound offline and compares two renderings sample by
// sample.
struct NodeShape {
    ofVec3f position;
    uint32_t parent;
    uint32_t rgba;
    bool operator==(const NodeShape& o) const {
        return position == o.position && parent == o.parent && rgba == o.rgba;
    }
};

// A copy of a tree's values with no pointer into the garden, so it can be compared after the
// garden is gone. The floats are compared exactly, because a replay has to do the same arithmetic
// and not merely come close.
struct TreeShape {
    ofVec3f root;
    int branches;
    float maxHeight, valenceSum, excitementSum;
    std::vector<NodeShape> nodes;
    bool operator==(const TreeShape& o) const {
        return root == o.root && branches == o.branches && maxHeight == o.maxHeight &&
               valenceSum == o.valenceSum && excitementSum == o.excitementSum && nodes == o.nodes;
    }
};

// Follows the order of the garden's list, so two gardens with the same trees in another order
// count as different.
std::vector<TreeShape> shapes(const testApp& garden) {
    std::vector<TreeShape> out;
    for (const Tree* tree : garden.trees) {
        TreeShape shape{tree->getPosition(),   tree->getNumBranches(),   tree->getMaxHeight(),
                        tree->getValenceSum(), tree->getExcitementSum(), {}};
        for (uint32_t i = 0; i < tree->getNumNodes(); ++i) {
            // The mesh has no entry for node 0, so node i takes its colour from entry i - 1, and
            // node 0 gets a fixed 0 instead of reading before the start.
            shape.nodes.push_back(NodeShape{tree->getNodePosition(i), tree->getNode(i).parent,
                                            i == 0 ? 0u : tree->getMesh()[i - 1].rgba});
        }
        out.push_back(std::move(shape));
    }
    return out;
}

// What both record() and replay() return, so that a recording and its replays are compared in the
// same two ways.
struct Grown {
    std::string printed;
    std::vector<TreeShape> trees;
};

// One frame of the script: where the pointer is when the frame starts, then the input that
// arrives after it is drawn.
struct ScriptFrame {
    // Given to the window before the frame is made, whereas the inputs are delivered after it. A
    // moved event therefore does not set the position its own frame is drawn with.
    int mouseX, mouseY;
    std::vector<SessionInput> inputs;
};

// Gives 32 frames: the first tree is planted and grown in frames 1 to 13 counting from 0, the
// second is planted in frame 16 and grown in 18 to 25, the first is removed in 27, and a third is
// started in 28.
std::vector<ScriptFrame> script() {
    const int kGroundX = 512, kGroundY = 600;
    std::vector<ScriptFrame> frames;
    auto add = [&](int x, int y, std::vector<SessionInput> inputs) {
        frames.push_back({x, y, std::move(inputs)});
    };
    add(kGroundX, kGroundY, {SessionInput::moved(kGroundX, kGroundY)});
    add(kGroundX, kGroundY, {SessionInput::keyDown(' '), SessionInput::keyUp(' ')});  // plant
    for (int i = 0; i < 12; ++i) {
        add(kGroundX, kGroundY, {SessionInput::keyDown(' '), SessionInput::keyUp(' ')});  // grow
    }
    add(kGroundX, kGroundY,
        {SessionInput::keyDown(OF_KEY_LEFT), SessionInput::keyDown(OF_KEY_LEFT)});
    // The pointer goes to another spot before the next space, so that space plants a tree instead
    // of growing the first. The 'a' is there for its printed line, which the test looks for.
    add(512, 450, {SessionInput::moved(512, 450), SessionInput::keyDown('a')});
    add(512, 450,
        {SessionInput::keyDown(' '), SessionInput::buttonDown(512, 450, 0)});  // a second tree
    add(512, 450, {SessionInput::dragged(520, 450, 0), SessionInput::buttonUp(520, 450, 0)});
    for (int i = 0; i < 8; ++i) {
        add(512, 450, {SessionInput::keyDown(' ')});
    }
    add(kGroundX, kGroundY, {SessionInput::resized(1024, 768)});
    // The pointer is back on the first tree's spot, so that tree is the one removed and the spaces
    // that follow start a new one there.
    add(kGroundX, kGroundY,
        {SessionInput::keyDown('r'), SessionInput::keyUp('r')});  // the first goes
    for (int i = 0; i < 3; ++i) {
        add(kGroundX, kGroundY, {SessionInput::keyDown(' ')});
    }
    add(kGroundX, kGroundY, {SessionInput::keyDown(OF_KEY_ESC)});
    return frames;
}

// Turns a recorded kind of input back into the call a window would make; each kind uses only the
// fields it was created with.
void deliver(ofBaseApp& app, const SessionInput& input) {
    switch (input.kind) {
        case Kind::KeyDown:
            app.keyPressed(input.key);
            break;
        case Kind::KeyUp:
            app.keyReleased(input.key);
            break;
        case Kind::Moved:
            app.mouseMoved(input.x, input.y);
            break;
        case Kind::Dragged:
            app.mouseDragged(input.x, input.y, input.button);
            break;
        case Kind::ButtonDown:
            app.mousePressed(input.x, input.y, input.button);
            break;
        case Kind::ButtonUp:
            app.mouseReleased(input.x, input.y, input.button);
            // A release reaches the app through two overloads, first the one with position and
            // button, then the one without arguments.
            app.mouseReleased();
            break;
        case Kind::Resized:
            app.windowResized(input.width, input.height);
            break;
    }
}

// What the audio thread would do now and then: voices start, so singing trees shiver.
void mixBuffers(ofBaseApp& app, int count) {
    // Two interleaved channels of 256 samples each. The sound is thrown away; what matters is how
    // often audioOut() runs between frames.
    std::vector<float> buffer(256 * 2);
    for (int i = 0; i < count; ++i) {
        app.audioOut(buffer.data(), 256, 2);
    }
}

// As the run loop makes a frame after the window state is read.
void makeFrame(ofBaseApp& app) {
    app.update();
    // Read after update(), so if the app changes the window state there, the viewport and drawing
    // use the new size.
    const ofWindowState& state = ofGetWindowState();
    ofViewport(
        ofRectangle(0, 0, static_cast<float>(state.width), static_cast<float>(state.height)));
    ofSetupScreen();
    app.draw();
}

// A new fixture is made for each test, but the window state, the fake headset library and the
// random generator are global, so record() and replay() set them up again on each call.
class SessionReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        world_.startRecording();
        path_ = ::testing::TempDir() + "session_replay_test.session";
    }
    // Runs after a failed test as well, so no old recording is left for a later run to read.
    void TearDown() override { std::remove(path_.c_str()); }

    Grown record() {
        HeadlessWorld::resetWindow();
        FakeEdk& fake = FakeEdk::get();
        fake.reset();
        // Queued before setup() so that they are waiting when the garden connects. The recorder
        // has to note each event the garden takes, as the replay has no headset to ask.
        fake.pending = {{EE_EmoStateUpdated, 1, 0.8f, 0.9f, 0.6f},
                        {EE_UserAdded, 1, 0, 0, 0},
                        {0x20, 5, 0, 0, 0}};
        // Answers the menu with 2, the EmoComposer choice. The replay's console holds another
        // answer.
        ScriptedConsole console("2\n");
        std::ostringstream printed;
        auto writer = std::make_unique<SessionWriter>();
        std::string error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a Grown.
        EXPECT_TRUE(writer->open(path_, error)) << error;
        ofSeedRandom(5);  // the run loop's clock seed; the recorder keeps it
        SessionRecorder recorder(std::make_unique<testApp>(console.file(), printed),
                                 std::move(writer), path_, std::nullopt);
        recorder.setup();
        int frame = 0;
        for (const ScriptFrame& step : script()) {
            // Frame 20 lies within the second tree's growth in frames 18 to 25, so that tree gets
            // nodes from both sets of scores. The event is queued before makeFrame(), in time for
            // this frame's update.
            if (frame == 20) {  // lower scores half way: fewer branches, other colours
                fake.pending.push_back({EE_EmoStateUpdated, 1, 0.3f, 0.6f, 0.2f});
            }
            // The pointer is set before the frame is made, just as the run loop reads the window
            // state first.
            HeadlessWorld::pointAt(step.mouseX, step.mouseY);
            makeFrame(recorder);
            // Drawing calls are not compared here, so they are dropped each frame to keep the list
            // from growing.
            renderer_.calls.clear();
            for (const SessionInput& input : step.inputs) {
                deliver(recorder, input);
            }
            // Gives 1, 2, 3, 1, 2, 3 buffers and so on, and also moves the frame counter on. The
            // uneven count shows whether audio timing leaks into the trees.
            mixBuffers(recorder, 1 + frame++ % 3);
        }
        // The trees are copied before exit(), while the garden is still running.
        const std::vector<TreeShape> trees = shapes(recorder.garden());
        recorder.exit();
        // Lines are drained before the text is read, so that output still waiting is part of the
        // comparison.
        recorder.garden().drainLines();
        return {printed.str(), trees};
    }

    // Runs frames as the run loop would until the replay asks to end, with the window saying
    // something else than what was recorded.
    Grown replay(int buffersPerFrame) {
        // Puts the global window state back. An exit request left by an earlier replay would
        // otherwise end the loop below before its first frame.
        HeadlessWorld::resetWindow();
        FakeEdk& fake = FakeEdk::get();
        fake.reset();
        fake.engineConnectResult = fake.remoteConnectResult = 1;  // a headset would fail
        // An event with other scores as bait: it must still be waiting at the end, which shows the
        // replay took its events from the file.
        fake.pending = {{EE_EmoStateUpdated, 1, 0.f, 0.f, 0.f}};
        Session session;
        std::string error;
        EXPECT_TRUE(readSessionFile(path_, session, error)) << error;
        ofSeedRandom(987654);            // a different clock seed
        ScriptedConsole console("1\n");  // never read
        std::ostringstream printed;
        SessionReplay replay(std::make_unique<testApp>(console.file(), printed), std::move(session),
                             0);
        replay.setup();
        int frames = 0;
        // The limit only stops a replay that never asks to end; the script needs 32 frames.
        while (!ofGetWindowState().exitRequested && frames < 1000) {
            // A position the script never uses. If it got through, trees would be planted in the
            // wrong place and the shapes would differ.
            HeadlessWorld::pointAt(3, 4);
            makeFrame(replay);
            renderer_.calls.clear();
            // Comes after the frame, where the recording had its own input. A space that got
            // through would plant or grow a tree.
            replay.keyPressed(' ');  // the window's own keys do nothing
            replay.mouseMoved(0, 0);
            mixBuffers(replay, buffersPerFrame);
            ++frames;
        }
        EXPECT_TRUE(replay.finished());
        EXPECT_EQ(frames, static_cast<int>(script().size()));
        EXPECT_TRUE(fake.calls.empty()) << "the replay asked the headset library";
        EXPECT_EQ(fake.pending.size(), 1u);
        const std::vector<TreeShape> trees = shapes(replay.garden());
        replay.exit();
        replay.garden().drainLines();
        return {printed.str(), trees};
    }

    HeadlessWorld world_;
    // Refers into world_, so it must stay declared after it: members are initialised in the order
    // of declaration.
    ofRecordingRenderer& renderer_ = world_.recorder;
    std::string path_;
};

}  // namespace

// The recording mixed one to three buffers per frame, the replays mix none and four. Equal trees
// therefore show that growth does not depend on the audio, though both use random numbers.
TEST_F(SessionReplayTest, RegrowsTheSameGardenEveryTime) {
    const Grown recorded = record();
    // The script reached everything it means to compare.
    EXPECT_NE(recorded.printed.find("\nYO\nUSER ADDED\n"), std::string::npos);
    EXPECT_NE(recorded.printed.find("\na\n"), std::string::npos);
    EXPECT_NE(recorded.printed.find("treewidth "), std::string::npos);
    // The first tree was removed; the second stays, and a third stands where the first was.
    ASSERT_EQ(recorded.trees.size(), 2u);
    // With the first tree removed, the second moves to index 0 and the later third is at index 1.
    // The node counts make sure there is growth to compare and not just bare roots.
    EXPECT_GT(recorded.trees[0].nodes.size(), 5u);
    EXPECT_GT(recorded.trees[1].nodes.size(), 1u);

    const Grown first = replay(0);
    EXPECT_EQ(first.printed, recorded.printed);
    EXPECT_TRUE(first.trees == recorded.trees);

    const Grown second = replay(4);
    EXPECT_EQ(second.printed, recorded.printed);
    EXPECT_TRUE(second.trees == recorded.trees);
}

// The menu choice and the failed connection come from the file alone: the console is null and the
// headset library must not be called.
TEST_F(SessionReplayTest, ASessionOfNoFramesPrintsTheMenuAndEnds) {
    {
        SessionWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(path_, error)) << error;
        writer.header(3);
        writer.menu(1, false);
        ASSERT_TRUE(writer.close(0, error)) << error;
    }
    HeadlessWorld::resetWindow();
    FakeEdk::get().reset();
    Session session;
    std::string error;
    ASSERT_TRUE(readSessionFile(path_, session, error)) << error;
    std::ostringstream printed;
    SessionReplay replay(std::make_unique<testApp>(nullptr, printed), std::move(session), 1);
    replay.setup();
    // One frame is enough, since a replay with nothing left to show asks to end straight away.
    makeFrame(replay);
    EXPECT_TRUE(ofGetWindowState().exitRequested);
    replay.exit();
    replay.garden().drainLines();
    EXPECT_EQ(printed.str(),
              "Example to show how to log the EmoState from EmoEngine/EmoComposer\n"
              "Press '1' to start and connect to the EmoEngine !\n"
              "Press '2' to start and connect to the EmoComposer !\n"
              " choose : \n"
              "Cannot connect to the EmoEngine !\n");
    EXPECT_TRUE(FakeEdk::get().calls.empty());
}

namespace {
// A tenth of a second per frame, whatever the recording machine took: long enough for notes,
// which start every hundred buffers or more.
constexpr int64_t kFrameMicros = 100000;

// Gives frame i the time i * 100000 and ends one step after the last, so the script's 32 frames
// end at 3200000 microseconds. Times still rise from 0, as the parser requires.
void retime(const std::string& path) {
    Session session;
    std::string error;
    ASSERT_TRUE(readSessionFile(path, session, error)) << error;
    for (size_t i = 0; i < session.frames.size(); ++i) {
        session.frames[i].timeMicros = static_cast<int64_t>(i) * kFrameMicros;
    }
    session.endMicros = static_cast<int64_t>(session.frames.size()) * kFrameMicros;
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << formatSession(session);
}
}  // namespace

TEST_F(SessionReplayTest, OfflineSoundFollowsTheRecordedFrameTimesAndRepeatsExactly) {
    const Grown recorded = record();
    retime(path_);
    auto render = [&](std::string& printed) {
        HeadlessWorld::resetWindow();
        FakeEdk::get().reset();
        Session session;
        std::string error;
        EXPECT_TRUE(readSessionFile(path_, session, error)) << error;
        // Kept in a variable because the session is moved into the replay two lines further on,
        // and the end time is needed after the last frame.
        const int64_t end = session.endMicros;
        std::ostringstream out;
        SessionReplay replay(std::make_unique<testApp>(nullptr, out), std::move(session), 0);
        // Done before setup(), so no sound device is opened and OfflineAudio alone decides when
        // buffers are mixed.
        replay.garden().setSoundDeviceEnabled(false);
        std::vector<float> samples;
        std::vector<int64_t> buffersAfterFrame;
        OfflineAudio audio(replay, [&](const float* buffer, int frames) {
            // The callback counts frames of all channels together, so the number of floats is
            // frames times channels.
            samples.insert(samples.end(), buffer, buffer + frames * OfflineAudio::kChannels);
            return true;
        });
        // Hooked in before setup(), so it is there from the first frame. After each frame the
        // sound is rendered up to that frame's recorded end, which ties mixing to the file's times
        // and not to the speed of the machine.
        replay.onFrameDone([&](size_t index) {
            audio.renderUntil(replay.frameEndMicros(index));
            buffersAfterFrame.push_back(audio.buffersRendered());
        });
        replay.setup();
        while (!ofGetWindowState().exitRequested) {
            makeFrame(replay);
            renderer_.calls.clear();
        }
        replay.exit();
        replay.garden().drainLines();
        printed = out.str();
        EXPECT_EQ(audio.buffersRendered(), OfflineAudio::buffersFor(end));
        // A frame is 4410 samples: 17 or 18 buffers of 256 after each.
        for (size_t i = 1; i < buffersAfterFrame.size(); ++i) {
            // 4410 / 256 is about 17.2, and the remainder adds up: frames end at 17.2, 34.5, 51.7,
            // 68.9 and 86.1 buffers, so steps of 17 are broken by an 18 now and then. Any other
            // step means the sound has drifted from the frames.
            const int64_t step = buffersAfterFrame[i] - buffersAfterFrame[i - 1];
            EXPECT_TRUE(step == 17 || step == 18) << "frame " << i << ": " << step;
        }
        return samples;
    };
    std::string firstPrinted, secondPrinted;
    const std::vector<float> first = render(firstPrinted);
    const std::vector<float> second = render(secondPrinted);
    EXPECT_EQ(firstPrinted, recorded.printed);
    EXPECT_EQ(secondPrinted, recorded.printed);
    // Compared first so that a difference in length is reported as such, before the samples are
    // compared exactly.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second) << "the same session sounds the same";
    float loudest = 0;
    for (float sample : first) {
        // Uses the absolute value, as a wave's peak may be negative. Without this check two silent
        // renderings would pass as equal.
        loudest = std::max(loudest, std::fabs(sample));
    }
    EXPECT_GT(loudest, 0.01f) << "the trees sang";
}
