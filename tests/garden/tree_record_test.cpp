// A tree as it is built: pitch table, note sequence, and what the random stream gives it.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <cmath>
#include <cstdlib>

#include "PitchTable.h"
#include "RandomDraw.h"
#include "Tree.h"
#include "ofSoundStream.h"

namespace {
class TreeRecord : public ::testing::Test {
protected:
    void SetUp() override { stk::Stk::setSampleRate(ofSoundStreamSampleRate); }
};
}  // namespace

TEST_F(TreeRecord, DefaultTreePlaysTheMajorRowUpwards) {
    Tree t;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t.getVoice().getNoteSequence()[i], i);
    }
    SoundParams p = t.getVoice().getSoundParams();
    EXPECT_EQ(p.noteLength, 200);
    EXPECT_EQ(p.noteDuration, 100);
    EXPECT_EQ(t.getVoice().getCurrentPitches()[0], 261);
    EXPECT_EQ(t.getVoice().getCurrentPitches()[7], 523);
    EXPECT_EQ(t.getNumBranches(), 0);
    EXPECT_EQ(t.getMaxHeight(), 0);
    EXPECT_EQ(t.getPosition(), ofVec3f(0, 0, 0));
    EXPECT_FALSE(t.getVoice().isPlaying());
    EXPECT_EQ(t.getMesh().size(), 0u);
}

// Checked against music, not against a copy of the table: each value is its scale degree's
// equal-tempered pitch (A4 = 440 Hz) cut to whole hertz, and each row ends where the next
// one starts.
TEST(PitchTable, EveryValueIsItsScaleDegreeInEqualTemperament) {
    const int semitones[pitch::kScales][pitch::kDegrees] = {
        {0, 2, 4, 5, 7, 9, 11, 12},  // major
        {0, 2, 3, 5, 7, 8, 10, 12},  // natural minor
        {0, 2, 4, 5, 7, 8, 10, 12},  // major with flat sixth and seventh
        {0, 2, 4, 5, 7, 9, 10, 12},  // Mixolydian
    };
    const double c0 = 440.0 * std::pow(2.0, -57.0 / 12.0);
    for (int scale = 0; scale < pitch::kScales; ++scale) {
        for (int row = 0; row < pitch::kRows; ++row) {
            for (int degree = 0; degree < pitch::kDegrees; ++degree) {
                const double tempered = c0 * std::pow(2.0, row + semitones[scale][degree] / 12.0);
                EXPECT_NEAR(pitch::kTable[scale][row][degree], tempered, 1.01)
                    << "scale " << scale << " row " << row << " degree " << degree;
            }
            if (row + 1 < pitch::kRows) {
                EXPECT_EQ(pitch::kTable[scale][row][7], pitch::kTable[scale][row + 1][0]);
            }
        }
    }
}

TEST_F(TreeRecord, SequenceTakesSixteenDrawsDegreeThenRestTest) {
    const float excitement = 0.2f;
    ofSeedRandom(99);
    int expected[8];
    for (int& step : expected) {
        step = randomInt() % 8;
        if (randomInt() / 2147483647.0 > static_cast<double>(excitement) + 0.3) {
            step = -1;
        }
    }
    int next = randomInt();

    ofSeedRandom(99);
    Tree t(ofVec3f(1.5f, 0, -2.25f), excitement);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t.getVoice().getNoteSequence()[i], expected[i]) << "step " << i;
    }
    // Building the clarinet leaves the seeded stream where the sequence left it.
    EXPECT_EQ(randomInt(), next);
    EXPECT_EQ(t.getPosition(), ofVec3f(1.5f, 0, -2.25f));
}

TEST_F(TreeRecord, RestsFollowExcitement) {
    struct Case {
        float excitement;
        double restShareLow, restShareHigh;
    } cases[] = {{0.f, 0.63, 0.77}, {0.4f, 0.23, 0.37}, {0.71f, 0.0, 0.0}, {1.f, 0.0, 0.0}};
    ofSeedRandom(5);
    for (const Case& c : cases) {
        int rests = 0, steps = 0;
        for (int n = 0; n < 60; ++n) {
            Tree t(ofVec3f(), c.excitement);
            for (int i = 0; i < 8; ++i, ++steps) {
                int s = t.getVoice().getNoteSequence()[i];
                EXPECT_TRUE(s == -1 || (s >= 0 && s <= 7));
                rests += s == -1;
            }
        }
        double share = static_cast<double>(rests) / steps;
        EXPECT_GE(share, c.restShareLow) << "excitement " << c.excitement;
        EXPECT_LE(share, c.restShareHigh) << "excitement " << c.excitement;
    }
}
