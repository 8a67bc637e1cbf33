// The audio callback at full speed on its own thread while the main thread plants, grows,
// removes and moves: run under ThreadSanitizer and AddressSanitizer as well.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "AppFixture.h"

namespace {
class Stress : public AppFixture {
protected:
    // betweenBuffers runs on the audio thread after each buffer, with the buffer's number.
    void startAudio(std::function<void(long)> betweenBuffers = {}) {
        audio_ = std::thread([this, betweenBuffers] {
            std::vector<float> out(512);
            while (!stop_.load()) {
                std::fill(out.begin(), out.end(), 0.f);
                app().audioOut(out.data(), 256, 2);
                const long done = buffers_.fetch_add(1);
                if (betweenBuffers) {
                    betweenBuffers(done);
                }
            }
        });
    }
    void stopAudio() {
        stop_ = true;
        audio_.join();
    }
    // One frame as the run loop makes it: update, then the queued key events.
    void frame(int x, int y) {
        ofGetWindowState().mouseX = x;
        ofGetWindowState().mouseY = y;
        app().update();
    }

    // Enough trees from the start for the mixing helper to share every buffer.
    void plantForTheHelper() {
        app().excitement = 0.8f;
        app().engagement = 1.f;
        app().valence = 0.4f;
        for (int i = 0; i < 40; ++i) {
            app().groundHit = true;
            app().groundPoint = ofVec3f(-200.f + 10.f * static_cast<float>(i), 0, -20.f);
            app().selectedTree = -1;
            press(' ');
        }
    }
    // Plants, grows, moves and removes until `time` is over; returns the rounds made.
    int changeTheGardenFor(std::chrono::seconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        int round = 0;
        while (std::chrono::steady_clock::now() < until) {
            int x = 100 + (round * 97) % 800;
            frame(x, 450 + round % 200);
            press(' ');  // plant or grow
            frame(x, 450 + round % 200);
            press(' ');  // grow the tree just planted
            press(round % 2 ? 'w' : 's');
            press(round % 3 ? OF_KEY_LEFT : OF_KEY_RIGHT);
            if (round % 3 == 0) {
                frame(x, 450 + round % 200);
                release('r');
            }
            ++round;
        }
        return round;
    }
    void expectMixedAndShared(int rounds) {
        EXPECT_GT(buffers_.load(), 100);
        EXPECT_GT(rounds, 10);
        if (app().audioMixer().helping()) {  // buffers were begun on the helper meanwhile
            EXPECT_GT(app().audioMixer().counts().startedAhead, 0u);
        }
    }

    std::thread audio_;
    std::atomic<bool> stop_{false};
    std::atomic<long> buffers_{0};
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
}  // namespace

TEST_F(Stress, MixingWhileTheGardenChanges) {
    plantForTheHelper();
    startAudio();
    const int rounds = changeTheGardenFor(std::chrono::seconds(3));
    stopAudio();
    expectMixedAndShared(rounds);
}

// The adaptive queue on, and the buffers begun ahead moved every few buffers, from one
// to the most, as a machine that keeps falling behind and catching up would move them.
class AdaptiveQueueStress : public Stress {
protected:
    void beforeSetup(testApp& app) override { app.setAdaptiveAudioQueue(true); }
};

TEST_F(AdaptiveQueueStress, MixingWhileTheGardenChangesAndTheDepthMoves) {
    plantForTheHelper();
    startAudio([this](long buffer) {
        app().audioMixer().setAhead(1 + static_cast<size_t>(buffer / 7) % ParallelMixer::kMaxAhead);
    });
    const int rounds = changeTheGardenFor(std::chrono::seconds(3));
    stopAudio();
    expectMixedAndShared(rounds);
    ASSERT_NE(app().audioQueueDepth(), nullptr);
}

TEST_F(Stress, PlantingAndRemovingInALoopLeavesMemoryFlat) {
    startAudio();
    auto cycle = [&](int n) {
        for (int i = 0; i < n; ++i) {
            frame(512, 600);
            press(' ');
            press(' ');
            frame(512, 600);
            release('r');
        }
        frame(512, 600);
    };
    cycle(50);  // warm up allocator pools
    takePrinted();
    size_t before = mallinfo2().uordblks;
    cycle(kSanitized ? 100 : 1000);
    // Removed trees wait while the audio thread may still be inside one; on a busy machine
    // it can be descheduled for a while, so what is left is counted once it has stopped.
    stopAudio();
    frame(512, 600);
    takePrinted();
    size_t after = mallinfo2().uordblks;
    EXPECT_TRUE(app().trees.empty());
    RecordProperty("heap_growth_bytes", static_cast<int>(after - before));
    if (!kSanitized) {
        // Each tree holds a clarinet of tens of kilobytes: a leak of 1000 would be tens of MB.
        EXPECT_LT(after, before + 2 * 1024 * 1024) << "before " << before << " after " << after;
    }
}
