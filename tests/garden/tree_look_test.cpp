// Branch colours by mood, and the shiver of a singing tree.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "RandomDraw.h"
#include "Tree.h"
#include "TreeSoundOut.h"
#include "ofGraphics.h"
#include "ofRecordingRenderer.h"
#include "ofSoundStream.h"

namespace {
struct ChannelRange {
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
    void add(const ofVec3f& c) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], c[i]);
            hi[i] = std::max(hi[i], c[i]);
        }
    }
};

ChannelRange sample(Tree& t, float valence, int n = 400) {
    ChannelRange r;
    for (int i = 0; i < n; ++i) {
        r.add(t.computeColor(valence, 0.f, 0.f));
    }
    return r;
}
}  // namespace

TEST(Colour, YellowIsExactAndTakesNoDraws) {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    Tree t;
    for (float v : {0.75f, 0.7001f, 1.f, std::numeric_limits<float>::quiet_NaN()}) {
        ofSeedRandom(10);
        ofVec3f c = t.computeColor(v, 0.3f, 0.9f);
        EXPECT_EQ(c, ofVec3f(1, 1, 0.01f)) << v;
        ofSeedRandom(10);
        int first = randomInt();
        ofSeedRandom(10);
        t.computeColor(v, 0, 0);
        EXPECT_EQ(randomInt(), first) << "valence " << v << " consumed a draw";
    }
}

TEST(Colour, BandsAndTheirRandomRanges) {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    Tree t;
    ofSeedRandom(77);
    // The float 0.7 lies just below the double 0.7 (dark red); the float 0.3 just above 0.3.
    struct Band {
        float valence;
        float lo[3], hi[3];
    } bands[] = {
        {0.2f, {0.1f, 0.1f, 0.1f}, {0.6f, 0.6f, 0.6f}},          // grey
        {0.29f, {0.1f, 0.1f, 0.1f}, {0.6f, 0.6f, 0.6f}},         // grey
        {0.3f, {0.0215f, 0.f, 0.1f}, {0.3648f, 0.1471f, 0.6f}},  // deep violet
        {0.35f, {0.0215f, 0.f, 0.1f}, {0.3648f, 0.1471f, 0.6f}},
        {0.5f, {0.15f, 0.f, 0.f}, {0.75f, 0.15f, 0.15f}},  // dark red
        {0.7f, {0.15f, 0.f, 0.f}, {0.75f, 0.15f, 0.15f}},
    };
    for (const Band& b : bands) {
        ChannelRange r = sample(t, b.valence);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(r.lo[i], b.lo[i] - 1e-4f) << "valence " << b.valence << " channel " << i;
            EXPECT_LE(r.hi[i], b.hi[i] + 1e-4f) << "valence " << b.valence << " channel " << i;
            // The variation really spreads over most of the band.
            EXPECT_GT(r.hi[i] - r.lo[i], 0.5f * (b.hi[i] - b.lo[i])) << b.valence << " " << i;
        }
    }
    // Violet's green starts at 25/255 and drops by up to 0.2: it is clamped at 0.
    EXPECT_EQ(sample(t, 0.35f).lo[1], 0.f);
}

TEST(Colour, DrawingASilentTreeTakesNoDrawsAndAPlayingOneShivers) {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    ofRecordingRenderer recorder;
    ofSetRenderer(&recorder);
    ofSetMatrices(ofMatrix4x4(), ofMatrix4x4());
    Tree t;  // ascending sequence: step 0 is a note
    t.setDiagnostics(nullptr);
    t.newBranches(0.8f, 0.f, 1.f, 0, &t);

    ofSeedRandom(21);
    int first = randomInt();
    ofSeedRandom(21);
    t.draw();
    EXPECT_EQ(randomInt(), first);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].kind, ofRecordingRenderer::Call::Spheres);

    stk::StkFrames frames(256, 1);
    soundOut(t, 0, &frames, ofVec3f());
    ASSERT_TRUE(t.getVoice().isPlaying());
    recorder.calls.clear();
    const int frameCount = 2000;
    for (int i = 0; i < frameCount; ++i) {
        t.draw();
    }
    ASSERT_EQ(recorder.calls.size(), static_cast<size_t>(frameCount));
    // The shiver turns the tree about the world origin, so its sphere at (0, 1, 0) moves.
    int tilted = 0;
    for (const auto& call : recorder.calls) {
        tilted += call.where != ofVec3f(0, 1, 0);
    }
    EXPECT_NEAR(static_cast<double>(tilted) / frameCount, 0.3, 0.04);
    // Each frame is drawn inside its own push and pop.
    EXPECT_EQ(ofGetModelViewMatrix().transformPoint({0, 1, 0}), ofVec3f(0, 1, 0));
    ofSetRenderer(nullptr);
}

TEST(Colour, AShiverTakesNoneOfTheGardensDraws) {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    ofRecordingRenderer recorder;
    ofSetRenderer(&recorder);
    Tree t;
    t.setDiagnostics(nullptr);
    t.newBranches(0.8f, 0.f, 1.f, 0, &t);
    stk::StkFrames frames(256, 1);
    soundOut(t, 0, &frames, ofVec3f());
    ASSERT_TRUE(t.getVoice().isPlaying());

    ofSeedRandom(21);
    const int first = randomInt();
    ofSeedRandom(21);
    seedLookDraws(21);
    for (int i = 0; i < 50; ++i) {
        t.draw();
    }
    EXPECT_EQ(randomInt(), first);
    ofSetRenderer(nullptr);
}
