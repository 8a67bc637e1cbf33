// The distance law and the per-buffer mix of all voices.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "AudioMixer.h"
#include "DistanceWeight.h"
#include "ParallelMixer.h"
#include "TreeSoundOut.h"
#include "TreeTestAccess.h"
#include "ofSoundStream.h"

TEST(DistanceWeight, FallsOffAndEndsAt500) {
    const struct {
        float d, weight;
    } table[] = {{1, 50},          {5, 3.333f},       {9.51f, 1.0f},  {10, 0.9091f},
                 {20, 0.2381f},    {50, 0.03921f},    {51, 0.03771f}, {100, 0.009869f},
                 {250, 0.001401f}, {400, 0.0002173f}, {500, 0},       {600, 0}};
    for (const auto& row : table) {
        EXPECT_NEAR(distanceWeight(row.d), row.weight, row.weight * 1e-3 + 1e-9) << row.d;
    }
    // Closer than one unit the weight stays bounded, also at 0 and for NaN.
    EXPECT_EQ(distanceWeight(0.f), distanceWeight(kMinListenerDistance));
    EXPECT_EQ(distanceWeight(0.3f), 50.f);
    EXPECT_EQ(distanceWeight(std::nanf("")), 50.f);
}

namespace {
// However slowly this shared machine runs the helper, no group is abandoned: the output must
// match the one-thread mix exactly.
constexpr std::chrono::nanoseconds kWaitForever = std::chrono::hours(1);

class Mix : public ::testing::Test {
protected:
    void SetUp() override { stk::Stk::setSampleRate(ofSoundStreamSampleRate); }
};

// A tree whose voice renders exactly like its twin's.
std::unique_ptr<Tree> voicedTree(const ofVec3f& at) {
    auto t = std::make_unique<Tree>(at, 1.f);
    TreeTestAccess::setSequence(*t, {0, 1, 2, 3, 4, 5, 6, 7});
    TreeTestAccess::seedVoice(*t, 42);
    return t;
}
}  // namespace

TEST_F(Mix, AFarTreeAddsNothingButCountsInTheAverage) {
    auto nearTree = voicedTree({0, 0, 0});
    auto farTree = voicedTree({600, 0, 0});
    auto twin = voicedTree({0, 0, 0});
    AudioScene scene;
    scene.add(*nearTree);
    scene.add(*farTree);
    scene.listener = ofVec3f(0, 10, 50);

    MixScratch voice;
    stk::StkFrames reference(256, 1);
    std::vector<float> out(512, 0.f);
    const float w = distanceWeight(scene.listener.length());
    EXPECT_NEAR(w, 0.03771f, 1e-5);
    double energy = 0;
    for (int time = 0; time < 40; ++time) {
        std::fill(out.begin(), out.end(), 0.f);
        mixScene(scene, time, voice, out.data(), 256);
        soundOut(*twin, time, &reference, scene.listener);
        for (int i = 0; i < 256; ++i) {
            float expected = static_cast<float>(reference(i, 0)) * w / 2.f;
            ASSERT_FLOAT_EQ(out[2 * i], expected) << "tick " << time << " frame " << i;
            ASSERT_EQ(out[2 * i + 1], out[2 * i]);
            energy += expected * expected;
        }
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_EQ(TreeTestAccess::noteStart(*farTree), 0);  // rendered, so its sequencer keeps time
    EXPECT_TRUE(farTree->getVoice().isPlaying());
}

TEST_F(Mix, ABufferOfAnotherSizeIsMixedOverExactlyItsFrames) {
    auto tree = voicedTree({0, 0, 0});
    AudioScene scene;
    scene.add(*tree);
    scene.listener = ofVec3f(0, 0, 0.5f);  // inside the tree: bounded, finite
    MixScratch voice;
    std::vector<float> out(512, 7.f);
    std::fill(out.begin(), out.begin() + 200, 0.f);
    for (int time = 0; time < 20; ++time) {
        std::fill(out.begin(), out.begin() + 200, 0.f);
        mixScene(scene, time, voice, out.data(), 100);
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(std::isfinite(out[i]));
        }
    }
    for (int i = 200; i < 512; ++i) {
        ASSERT_EQ(out[i], 7.f);
    }
}

// However many frames the device asks for, every one is mixed and each sequencer steps once
// per buffer, alone or with the helper thread.
TEST_F(Mix, LongBuffersAreMixedWholeInChunks) {
    for (int frames : {kMixChunkFrames, kMixChunkFrames + 1, 3 * kMixChunkFrames - 5}) {
        for (bool shared : {false, true}) {
            std::vector<std::unique_ptr<Tree>> trees, twins;
            AudioScene scene;
            scene.listener = ofVec3f(0, 10, 50);
            for (int i = 0; i < 20; ++i) {  // enough for the helper to take part
                trees.push_back(voicedTree({0, 0, 0}));
                twins.push_back(voicedTree({0, 0, 0}));
                scene.add(*trees.back());
            }
            ParallelMixer mixer;
            mixer.setHelperWaitLimit(kWaitForever);
            if (shared) {
                mixer.start(44100.0);
            }
            MixScratch scratch;
            stk::StkFrames reference(static_cast<unsigned>(frames), 1);
            std::vector<float> out(2 * static_cast<size_t>(frames));
            const float w = distanceWeight(scene.listener.length());
            for (int time = 0; time < 3; ++time) {
                std::fill(out.begin(), out.end(), 0.f);
                if (shared) {
                    mixer.mix(scene, time, out.data(), frames);
                } else {
                    mixScene(scene, time, scratch, out.data(), frames);
                }
                for (auto& twin : twins) {
                    soundOut(*twin, time, &reference, scene.listener);
                }
                for (int i = 0; i < frames; ++i) {
                    const float expected = static_cast<float>(reference(i, 0)) * w;
                    ASSERT_NEAR(out[2 * i], expected, 1e-6f + std::fabs(expected) * 1e-4f)
                        << frames << " frames, shared " << shared << ", tick " << time << ", frame "
                        << i;
                    ASSERT_EQ(out[2 * i + 1], out[2 * i]);
                }
            }
            EXPECT_EQ(TreeTestAccess::noteStart(*trees[0]), 0);
            EXPECT_TRUE(trees[0]->getVoice().isPlaying());
        }
    }
}

namespace {
class Callback : public AppFixture {};
}  // namespace

TEST_F(Callback, ABufferLongerThanAMixingChunkIsHeard) {
    pointAt(512, 700);
    app().excitement = 1.f;
    press(' ');
    std::vector<float> out(2 * 10000);
    double heard = 0;
    for (int i = 0; i < 3; ++i) {
        std::fill(out.begin(), out.end(), 0.f);
        app().audioOut(out.data(), 10000, 2);
        for (size_t k = out.size() - 512; k < out.size(); ++k) {
            heard += out[k] * out[k];  // the last chunk too
        }
    }
    EXPECT_GT(heard, 0.0);
    EXPECT_EQ(app().stkTime, 3);
}

TEST_F(Callback, NoTreesIsSilenceAndTheClockStillRunsAndWraps) {
    std::vector<float> out(512);
    for (int i = 0; i < 10000; ++i) {
        std::fill(out.begin(), out.end(), 0.f);
        app().audioOut(out.data(), 256, 2);
        for (float s : out) {
            ASSERT_EQ(s, 0.f);
        }
        if (i == 0) {
            EXPECT_EQ(app().stkTime, 1);
        }
    }
    EXPECT_EQ(app().stkTime, 0);
}

TEST_F(Callback, PlantedTreesAreHeardAndRemovedOnesFallSilent) {
    pointAt(512, 700);       // a ground point a few units in front of the camera
    app().excitement = 1.f;  // no rests
    press(' ');
    std::vector<float> out(512);
    double heard = 0;
    for (int i = 0; i < 50; ++i) {
        std::fill(out.begin(), out.end(), 0.f);
        app().audioOut(out.data(), 256, 2);
        for (float s : out) {
            heard += s * s;
        }
    }
    EXPECT_GT(heard, 0.0);
    pointAt(512, 700);
    release('r');
    ASSERT_TRUE(app().trees.empty());
    std::fill(out.begin(), out.end(), 0.f);
    app().audioOut(out.data(), 256, 2);
    for (float s : out) {
        ASSERT_EQ(s, 0.f);
    }
}

// Each buffer mixed with the helper, either from scratch in its callback or begun on the
// helper after the one before (the callback then finishes it): both sound as one thread alone.
TEST_F(Mix, SharingTheBufferWithTheHelperSoundsTheSameAsMixingAlone) {
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "begun ahead" : "mixed in the callback");
        std::vector<std::unique_ptr<Tree>> alone, shared;
        AudioScene aloneScene, sharedScene;
        for (int i = 0; i < 150; ++i) {
            ofVec3f at(static_cast<float>(i % 15) * 4.f, 0, static_cast<float>(i / 15) * -4.f);
            for (auto* set : {&alone, &shared}) {
                set->push_back(voicedTree(at));
                TreeTestAccess::seedVoice(*set->back(), static_cast<uint32_t>(i + 1));
            }
            aloneScene.add(*alone.back());
            sharedScene.add(*shared.back());
        }
        aloneScene.listener = sharedScene.listener = ofVec3f(20, 10, 20);
        ParallelMixer mixer;
        mixer.setHelperWaitLimit(kWaitForever);
        mixer.setAhead(ParallelMixer::kMaxAhead);  // the ring of chunks goes round many times
        mixer.start(44100.0);
        ASSERT_TRUE(mixer.helping());
        MixScratch voice;
        std::vector<float> expected(512), actual(512);
        constexpr int kBuffers = 60;
        for (int time = 0; time < kBuffers; ++time) {
            std::fill(expected.begin(), expected.end(), 0.f);
            std::fill(actual.begin(), actual.end(), 0.f);
            mixScene(aloneScene, time, voice, expected.data(), 256);
            if (!ahead || !mixer.mixBegun(time, actual.data(), 256)) {
                mixer.mix(sharedScene, time, actual.data(), 256);
            }
            if (ahead && time + static_cast<int>(mixer.ahead()) < kBuffers) {
                ASSERT_TRUE(mixer.beginAhead(sharedScene, time + 1, 256, 10000));
                if (time % 3 == 0) {  // sometimes the helper has finished, sometimes not
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            for (size_t i = 0; i < expected.size(); ++i) {
                // Only the order of the additions differs.
                ASSERT_NEAR(actual[i], expected[i], 1e-5f + std::fabs(expected[i]) * 1e-4f)
                    << "tick " << time << " sample " << i;
            }
        }
        const ParallelMixer::Counts counts = mixer.counts();
        EXPECT_EQ(counts.sharedChunks, static_cast<uint64_t>(kBuffers));
        EXPECT_EQ(counts.startedAhead, ahead ? kBuffers - 1u : 0u);
        EXPECT_EQ(counts.droppedAhead, 0u);
        EXPECT_EQ(counts.abandonedGroups, 0u);
        EXPECT_EQ(counts.skippedVoices, 0u);
    }
}

// Begun buffers that are not the one asked for (another size here) are dropped unplayed and
// the buffer asked for is mixed whole; nothing waits or is left out.
TEST_F(Mix, BegunBuffersThatAreNotTheNextAreDropped) {
    std::vector<std::unique_ptr<Tree>> trees;
    AudioScene scene;
    for (int i = 0; i < 48; ++i) {
        trees.push_back(voicedTree({static_cast<float>(i) * 2.f, 0, 0}));
        scene.add(*trees.back());
    }
    scene.listener = ofVec3f(40, 10, 20);
    ParallelMixer mixer;
    mixer.setHelperWaitLimit(kWaitForever);
    mixer.start(44100.0);
    ASSERT_TRUE(mixer.helping());
    EXPECT_FALSE(mixer.beginAhead(scene, 0, kMixChunkFrames + 1, 10000)) << "over one chunk";
    ASSERT_TRUE(mixer.beginAhead(scene, 0, 256, 10000));
    EXPECT_EQ(mixer.counts().startedAhead, mixer.ahead());
    std::vector<float> out(2 * 300, 0.f);
    EXPECT_FALSE(mixer.mixBegun(0, out.data(), 300));
    EXPECT_EQ(mixer.sceneInUse(0), nullptr) << "nothing begun is left to hold";
    mixer.mix(scene, 0, out.data(), 300);
    double heard = 0;
    for (size_t i = 2 * 256; i < out.size(); ++i) {
        heard += out[i] * out[i];  // past the begun buffers' 256 frames too
    }
    EXPECT_GT(heard, 0.0);
    const ParallelMixer::Counts counts = mixer.counts();
    EXPECT_EQ(counts.sharedChunks, mixer.ahead() + 1);
    EXPECT_EQ(counts.droppedAhead, mixer.ahead());
    EXPECT_EQ(counts.abandonedGroups, 0u);
    EXPECT_EQ(counts.readyAhead, 0u);
}

// Given no rate above 0 the mixer starts no helper: every buffer is mixed on the calling thread.
TEST_F(Mix, WithoutARateTheMixerMixesAlone) {
    for (double rate : {0.0, -44100.0, std::nan("")}) {
        ParallelMixer mixer;
        mixer.start(rate);
        EXPECT_FALSE(mixer.helping()) << rate;
    }
}
