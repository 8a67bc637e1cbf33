// Note parameters derived from a tree's shape, and the per-tick sequencer.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ClarinetVoice.h"
#include "ConsoleLines.h"
#include "PitchTable.h"
#include "Tree.h"
#include "TreeSoundOut.h"
#include "TreeTestAccess.h"
#include "ofSoundStream.h"

namespace {
class Voice : public ::testing::Test {
protected:
    void SetUp() override { stk::Stk::setSampleRate(ofSoundStreamSampleRate); }

    // Runs ticks [from, to) and reports the ticks at which a note or rest started.
    static std::vector<int> noteStarts(Tree& t, int from, int to) {
        stk::StkFrames frames(64, 1);
        std::vector<int> starts;
        for (int time = from; time < to; ++time) {
            int before = TreeTestAccess::noteStart(t);
            soundOut(t, time % 10000, &frames, ofVec3f());
            // A start on tick 0 may find noteStart already at 0, where the comparison alone would
            // miss it, so tick 0 is counted regardless.
            if (TreeTestAccess::noteStart(t) != before || time % 10000 == 0) {
                starts.push_back(time % 10000);
            }
        }
        return starts;
    }
};
}  // namespace

TEST_F(Voice, SoundAttributesFromShape) {
    // The expected values follow from ratios. Branches over height give the width: 599 / 10 = 59.9
    // falls in row 2, 60 in row 1, and height 0 gives infinity, row 1 too. Mean valence gives the
    // scale: 0.35 is 1, 0.4 is 2, 0.5 is 3, 0.6 is 0. The duration is the length times one minus
    // the mean excitement: 125 x (1 - 5/25) = 100, and 250 x (1 - 300/200) = -125.
    struct Case {
        int branches;
        float maxHeight, valenceSum, excitementSum;
        const char* printed;
        int noteLength, noteDuration, scale, row;
    } cases[] = {
        {1, 0.f, 0.5f, 0.5f, "treewidth inf\n1\n", 100, 50, 3, 1},
        {2, 1.f, 0.9f, 1.f, "treewidth 2\n6\n", 100, 50, 2, 6},
        {15, 1.f, 8.25f, 0.f, "treewidth 15\n5\n", 100, 100, 3, 5},
        {15, 1.f, 5.25f, 0.f, "treewidth 15\n5\n", 100, 100, 1, 5},
        {16, 16.f, 16.f, 16.f, "treewidth 1\n6\n", 100, 0, 0, 6},
        {25, 25.f, 10.f, 5.f, "treewidth 1\n6\n", 125, 100, 2, 6},
        {200, 100.f, 100.f, 300.f, "treewidth 2\n6\n", 250, -125, 3, 6},
        {25, 1.f, 0.f, 0.f, "treewidth 25\n4\n", 100, 100, 1, 4},
        {35, 1.f, 0.f, 0.f, "treewidth 35\n3\n", 100, 100, 1, 3},
        {599, 10.f, 239.6f, 0.f, "treewidth 59.9\n2\n", 100, 100, 2, 2},
        {60, 1.f, 36.f, 0.f, "treewidth 60\n1\n", 100, 100, 0, 1},
    };
    for (const Case& c : cases) {
        Tree t;
        TreeTestAccess::setRecord(t, c.branches, c.maxHeight, c.valenceSum, c.excitementSum);
        std::ostringstream printed;
        ConsoleLines lines(printed);
        t.setDiagnostics(&lines);
        t.updateSoundAttributes(0.123f);
        // Comes before the comparison, so that the printed lines have reached the stream by then.
        lines.drain();
        EXPECT_EQ(printed.str(), c.printed);
        SoundParams p = t.getVoice().getSoundParams();
        EXPECT_EQ(p.noteLength, c.noteLength) << c.printed;
        EXPECT_EQ(p.noteDuration, c.noteDuration) << c.printed;
        EXPECT_EQ(p.scale, c.scale) << c.printed;
        EXPECT_EQ(p.row, c.row) << c.printed;
        EXPECT_EQ(t.getVoice().getCurrentPitches(), pitch::kTable[c.scale][c.row]);
    }
}

// Tick 0 starts step 0, which ends at tick 0 + 100; the sequencer then points to step 1 and the
// voice stays released until tick 200, the next multiple of the length.
TEST_F(Voice, NotesStartOnMultiplesOfTheNoteLengthAndTheStepAdvancesAtTheEnd) {
    Tree t;  // length 200, duration 100, ascending sequence
    stk::StkFrames frames(256, 1);
    soundOut(t, 0, &frames, ofVec3f());
    EXPECT_TRUE(t.getVoice().isPlaying());
    EXPECT_EQ(TreeTestAccess::noteIndex(t), 0);
    double energy = 0;
    for (unsigned i = 0; i < frames.frames(); ++i) {
        energy += frames(i, 0) * frames(i, 0);
    }
    for (int time = 1; time < 100; ++time) {
        soundOut(t, time, &frames, ofVec3f());
        for (unsigned i = 0; i < frames.frames(); ++i) {
            energy += frames(i, 0) * frames(i, 0);
        }
    }
    EXPECT_GT(energy, 1.0);
    EXPECT_TRUE(t.getVoice().isPlaying());
    soundOut(t, 100, &frames, ofVec3f());
    EXPECT_FALSE(t.getVoice().isPlaying());
    EXPECT_EQ(TreeTestAccess::noteIndex(t), 1);
    // The released note's tail is still heard: not zeros.
    double tail = 0;
    for (unsigned i = 0; i < frames.frames(); ++i) {
        tail += std::fabs(frames(i, 0));
    }
    EXPECT_GT(tail, 0.0);
    // Tick 200 is included, as the start happens on that tick itself.
    for (int time = 101; time <= 200; ++time) {
        soundOut(t, time, &frames, ofVec3f());
    }
    EXPECT_TRUE(t.getVoice().isPlaying());
    EXPECT_EQ(TreeTestAccess::noteStart(t), 200);
}

TEST_F(Voice, RestsStaySilent) {
    Tree t;
    // Replaces all eight steps with rests, so no tone is left to play whichever step is reached.
    TreeTestAccess::setSequence(t, {-1, -1, -1, -1, -1, -1, -1, -1});
    stk::StkFrames frames(256, 1);
    for (int time = 0; time < 1000; ++time) {
        soundOut(t, time, &frames, ofVec3f());
        EXPECT_FALSE(t.getVoice().isPlaying());
        for (unsigned i = 0; i < frames.frames(); ++i) {
            ASSERT_EQ(frames(i, 0), 0.0) << "tick " << time;
        }
    }
    EXPECT_EQ(TreeTestAccess::noteIndex(t), 5);  // rests still end and advance: 5 steps
}

// A step advances only when its end is seen before the next start. With length 100, duration 50
// ends at 50, 150 and so on up to 950, ten times, and the index wraps after eight steps to 2. At
// duration 100 the next start falls on the very tick of the end, so the index stays 0.
TEST_F(Voice, DegenerateDurations) {
    struct Case {
        const char* name;
        int duration;
        int indexAfter1000Ticks;  // length 100: ten starts in ticks 0..999
        bool playingAfterAStart;
    } cases[] = {
        {"released as it starts", 0, 10 % 8, false},
        {"held to the next start: never advances", 100, 0, true},
        {"negative: never advances", -40, 0, true},
        {"ordinary", 50, 10 % 8, true},
    };
    for (const Case& c : cases) {
        Tree t;
        TreeTestAccess::setSoundParams(t, {100, c.duration, 0, 4});
        stk::StkFrames frames(16, 1);
        soundOut(t, 0, &frames, ofVec3f());
        EXPECT_EQ(t.getVoice().isPlaying(), c.playingAfterAStart) << c.name;
        for (int time = 1; time < 1000; ++time) {
            soundOut(t, time, &frames, ofVec3f());
        }
        EXPECT_EQ(TreeTestAccess::noteIndex(t), c.indexAfter1000Ticks) << c.name;
    }
}

TEST_F(Voice, TheWrapAtTenThousandStartsANoteAtZero) {
    Tree t;
    TreeTestAccess::setSoundParams(t, {300, 100, 0, 4});
    // Ticks 0 to 9999 hold starts at 0, 300 and so on up to 9900, 34 in all; the 301 ticks after
    // the wrap run from 0 to 300 and add two.
    std::vector<int> starts = noteStarts(t, 0, 10000 + 301);
    ASSERT_EQ(starts.size(), 34u + 2u);
    for (size_t i = 0; i < 34; ++i) {
        EXPECT_EQ(starts[i], static_cast<int>(i) * 300);
    }
    EXPECT_EQ(starts[33], 9900);
    EXPECT_EQ(starts[34], 0);  // the last step before the wrap lasted 100 ticks
    EXPECT_EQ(starts[35], 300);
}

TEST_F(Voice, ARowChangeTakesEffectAtTheNextStart) {
    Tree t;
    stk::StkFrames frames(16, 1);
    soundOut(t, 0, &frames, ofVec3f());
    // One branch of height 0 has infinite width, hence row 1; a valence of 0.1 gives scale 1, and
    // the length becomes 100 in place of 200.
    TreeTestAccess::setRecord(t, 1, 0.f, 0.1f, 0.f);
    t.setDiagnostics(nullptr);
    t.updateSoundAttributes(0.f);
    // The parameters change at once, in the middle of the step begun on tick 0.
    EXPECT_EQ(t.getVoice().getCurrentPitches(), pitch::kTable[1][1]);
    EXPECT_EQ(t.getVoice().getSoundParams().noteLength, 100);
    for (int time = 1; time <= 100; ++time) {
        soundOut(t, time, &frames, ofVec3f());
    }
    // With the old length the second start would have come at 200.
    EXPECT_EQ(TreeTestAccess::noteStart(t), 100);
}

TEST_F(Voice, AReleasedClarinetComesToRestAndSoundsAgainOnTheNextNote) {
    ClarinetVoice voice;
    stk::StkFrames frames(256, 1);
    voice.noteOn(440.0, 1.5);
    voice.tick(frames, 0);
    EXPECT_FALSE(voice.isAtRest());
    voice.noteOff(1.5);
    int buffers = 0;
    // The bound makes a tail that never dies a failure, not an endless loop.
    while (!voice.isAtRest() && buffers < 20000) {
        voice.tick(frames, 0);
        ++buffers;
    }
    ASSERT_TRUE(voice.isAtRest()) << "the tail never died away";
    // A further buffer at rest must be exactly zero, not merely quiet.
    voice.tick(frames, 0);
    for (unsigned i = 0; i < frames.frames(); ++i) {
        ASSERT_EQ(frames(i, 0), 0.0);
    }
    voice.noteOn(220.0, 1.5);
    // The new note is summed over 20 buffers, so its level need not be reached in the first one.
    double energy = 0;
    for (int b = 0; b < 20; ++b) {
        voice.tick(frames, 0);
        for (unsigned i = 0; i < frames.frames(); ++i) {
            energy += frames(i, 0) * frames(i, 0);
        }
    }
    EXPECT_FALSE(voice.isAtRest());
    EXPECT_GT(energy, 1.0);
}
