// The mixing helper held up as a scheduler may hold up a thread without real-time rights: the
// audio thread must go on without the group it took, keep off that group's voices until the
// helper lets go of them, and keep the scene and trees it reads alive. Run under
// ThreadSanitizer (two threads on one voice is a race) and AddressSanitizer as well.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "AudioMixer.h"
#include "HeadlessWorld.h"
#include "ParallelMixer.h"
#include "RandomDraw.h"
#include "ScriptedConsole.h"
#include "Tree.h"
#include "TreeTestAccess.h"
#include "testApp.h"

namespace {
using Clock = std::chrono::steady_clock;

// Holds the helper inside the next group it takes once armed, until let go or for `hold`.
class HelperStall {
public:
    explicit HelperStall(std::chrono::milliseconds hold) : hold_(hold) {}

    void install(ParallelMixer& mixer) {
        mixer.setHelperClaimHook([this](size_t, size_t) { onClaim(); });
    }
    void arm() { armed_.store(true); }
    bool holding() const { return holding_.load(); }
    void letGo() { letGo_.store(true); }

private:
    void onClaim() {
        if (!armed_.exchange(false)) {
            return;
        }
        holding_.store(true);
        const auto until = Clock::now() + hold_;
        while (!letGo_.load() && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        holding_.store(false);
    }

    std::chrono::milliseconds hold_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> holding_{false};
    std::atomic<bool> letGo_{false};
};

std::unique_ptr<Tree> voicedTree(const ofVec3f& at, uint32_t seed) {
    auto t = std::make_unique<Tree>(at, 1.f);
    TreeTestAccess::setSequence(*t, {0, 1, 2, 3, 4, 5, 6, 7});
    TreeTestAccess::seedVoice(*t, seed);
    return t;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
}  // namespace

// Buffers mixed in their callback, or each begun on the helper after the one before.
class StalledHelper : public ::testing::TestWithParam<bool> {};

TEST_P(StalledHelper, TheAudioThreadGoesOnAndKeepsOffTheHeldVoices) {
    const bool ahead = GetParam();
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    std::vector<std::unique_ptr<Tree>> trees;
    AudioScene scene;
    // Whole groups only, whatever the claim size: every held group has kVoicesPerClaim voices.
    for (int i = 0; i < 160; ++i) {
        trees.push_back(voicedTree({static_cast<float>(i % 16) * 4.f, 0, i / 16 * -4.f},
                                   static_cast<uint32_t>(i + 1)));
        scene.add(*trees.back());
    }
    scene.listener = ofVec3f(20, 10, 20);

    // A wait limit far above any ordinary descheduling on a busy machine, far below the stall.
    constexpr auto kWaitLimit = std::chrono::milliseconds(50);
    constexpr auto kStall = std::chrono::seconds(2);
    HelperStall stall(kStall);
    ParallelMixer mixer;
    mixer.setHelperWaitLimit(kWaitLimit);
    mixer.setAhead(ParallelMixer::kMaxAhead);
    stall.install(mixer);
    mixer.start(44100.0);
    ASSERT_TRUE(mixer.helping());

    std::vector<float> out(512);
    int time = 0;
    auto mixOne = [&] {
        std::fill(out.begin(), out.end(), 0.f);
        const auto start = Clock::now();
        if (!ahead || !mixer.mixBegun(time, out.data(), 256)) {
            mixer.mix(scene, time, out.data(), 256);
        }
        time = (time + 1) % 10000;
        if (ahead) {
            mixer.beginAhead(scene, time, 256, 10000);
        }
        return millisecondsSince(start);
    };

    stall.arm();
    double longest = 0;
    for (int i = 0; i < 2000 && mixer.counts().abandonedGroups == 0; ++i) {
        longest = std::max(longest, mixOne());
    }
    ASSERT_EQ(mixer.counts().abandonedGroups, 1u) << "the helper never took a group";
    EXPECT_EQ(mixer.sceneStillInUse(), &scene);

    constexpr int kHeldBuffers = 20;
    for (int i = 0; i < kHeldBuffers; ++i) {
        longest = std::max(longest, mixOne());
        for (float s : out) {
            ASSERT_TRUE(std::isfinite(s));
        }
    }
    ASSERT_TRUE(stall.holding()) << "the buffers must have been mixed while the helper was held";
    const ParallelMixer::Counts held = mixer.counts();
    // Every buffer after the late one left the held group out; none waited for the helper.
    static_assert(160 % ParallelMixer::kVoicesPerClaim == 0, "whole groups");
    EXPECT_EQ(held.skippedVoices, kHeldBuffers * ParallelMixer::kVoicesPerClaim);
    EXPECT_EQ(held.abandonedGroups, 1u);
    const double stallMs = std::chrono::duration<double, std::milli>(kStall).count();
    EXPECT_LT(longest, stallMs / 4) << "a buffer waited for the held helper";

    // Let go: the helper drops its late group and takes part again.
    stall.letGo();
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (mixer.sceneStillInUse() != nullptr && Clock::now() < until) {
        mixOne();
    }
    EXPECT_EQ(mixer.sceneStillInUse(), nullptr);
    const uint64_t skipped = mixer.counts().skippedVoices;
    const uint64_t sharedBefore = mixer.counts().sharedChunks;
    for (int i = 0; i < 20; ++i) {
        mixOne();
    }
    EXPECT_EQ(mixer.counts().skippedVoices, skipped);
    EXPECT_EQ(mixer.counts().sharedChunks, sharedBefore + 20);
}

INSTANTIATE_TEST_SUITE_P(MixedInTheCallbackOrBegunAhead, StalledHelper, ::testing::Bool());

// The application tears down while the helper still renders a late group: the trees that
// group reads are freed only after the helper has let go (AddressSanitizer would see it).
TEST(StalledHelperAtExit, TreesOutliveTheLateGroupThatReadsThem) {
    HeadlessWorld world(1234);
    ScriptedConsole console("3\n");
    std::ostringstream printed;
    auto app = std::make_unique<testApp>(console.file(), printed);
    HelperStall stall(std::chrono::milliseconds(300));  // lets go by itself during teardown
    app->audioMixer().setHelperWaitLimit(std::chrono::milliseconds(50));
    stall.install(app->audioMixer());
    app->setup();
    app->excitement = 1.f;
    for (int i = 0; i < 40; ++i) {
        app->groundHit = true;
        app->groundPoint = ofVec3f(-100.f + 5.f * i, 0, 0);
        app->selectedTree = -1;
        app->keyPressed(' ');
    }
    ASSERT_EQ(app->trees.size(), 40u);

    stall.arm();
    std::vector<float> out(512);
    for (int i = 0; i < 2000 && app->audioMixer().counts().abandonedGroups == 0; ++i) {
        app->audioOut(out.data(), 256, 2);
    }
    ASSERT_EQ(app->audioMixer().counts().abandonedGroups, 1u);
    ASSERT_TRUE(stall.holding());
    app.reset();  // frees the trees the helper is not reading; joins it; then the rest
}
