// Runs the real garden (window, audio stream, mixing) with 500 sounding trees and about ten
// thousand spheres for a while and times every audio callback against the buffer period.
//   garden_soak [seconds] [--capture-audio FILE.wav]
// (default 60 s; run under a display and an audio server). With --capture-audio everything
// played is also written to FILE.wav, as the garden's own option does.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "ofMain.h"
#include "ofSoundCapture.h"
#include "ofSoundStreamStats.h"
#include "testApp.h"

namespace {
using Clock = std::chrono::steady_clock;

// Callback durations in 50 us steps up to 20 ms; written by the audio thread only.
struct CallbackTimes {
    static constexpr int kBuckets = 400;
    std::array<std::atomic<uint64_t>, kBuckets + 1> counts{};
    std::atomic<uint64_t> longestNs{0};
    std::atomic<uint64_t> overBudget{0};

    void add(uint64_t ns, uint64_t budgetNs) {
        counts[std::min<uint64_t>(ns / 50000, kBuckets)].fetch_add(1, std::memory_order_relaxed);
        if (ns > longestNs.load(std::memory_order_relaxed)) {
            longestNs.store(ns, std::memory_order_relaxed);
        }
        if (ns > budgetNs) {
            overBudget.fetch_add(1, std::memory_order_relaxed);
        }
    }
    double percentileMs(double p) const {
        uint64_t total = 0;
        for (const auto& c : counts) total += c.load();
        uint64_t seen = 0;
        for (int i = 0; i <= kBuckets; ++i) {
            seen += counts[i].load();
            if (static_cast<double>(seen) >= p * static_cast<double>(total)) {
                return (i + 1) * 0.05;
            }
        }
        return kBuckets * 0.05;
    }
};

// The garden's own lines would only slow the soak down: they go nowhere.
std::ostream& discardedLines() {
    static std::ostream nowhere(nullptr);
    return nowhere;
}

class SoakGarden : public testApp {
public:
    SoakGarden(std::FILE* console, double seconds)
        : testApp(console, discardedLines()), seconds_(seconds) {}

    ~SoakGarden() override {
        // The stream is closed by now: the counters are final.
        ofSoundStreamStats stream = ofSoundStreamGetStats();
        uint64_t callbacks = 0;
        for (const auto& c : times_.counts) callbacks += c.load();
        std::printf(
            "soak: %zu trees, %zu spheres, %.0f s, %llu callbacks, median %.2f ms, p99 %.2f ms, "
            "longest %.2f ms, over the %.2f ms period: %llu, stream xruns: %llu, frames drawn: "
            "%d (%.1f per second)\n",
            treeCount_, sphereCount_, seconds_, static_cast<unsigned long long>(callbacks),
            times_.percentileMs(0.5), times_.percentileMs(0.99), times_.longestNs.load() / 1e6,
            budgetNs() / 1e6, static_cast<unsigned long long>(times_.overBudget.load()),
            static_cast<unsigned long long>(stream.xruns), frames_, frames_ / seconds_);
    }

    void setup() override {
        testApp::setup();
        plant();
        start_ = Clock::now();
    }

    void update() override {
        testApp::update();
        ++frames_;
        if (Clock::now() - start_ > std::chrono::duration<double>(seconds_)) {
            std::raise(SIGTERM);  // the run loop ends cleanly: stream closed, app deleted
        }
    }

    void audioOut(float* output, int bufferSize, int nChannels) override {
        auto begin = Clock::now();
        testApp::audioOut(output, bufferSize, nChannels);
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin);
        times_.add(static_cast<uint64_t>(ns.count()), budgetNs());
    }

private:
    static uint64_t budgetNs() { return 256ull * 1000000000ull / 44100ull; }

    // 500 trees in a 25 x 20 grid in front of the camera, grown to about 20 spheres each,
    // through the same key handler a user presses.
    void plant() {
        excitement = 0.75f;  // no rests: every tree sounds
        engagement = 1.f;    // every press on a selected tree grows it
        valence = 0.8f;
        for (int row = 0; row < 20; ++row) {
            for (int col = 0; col < 25; ++col) {
                groundHit = true;
                groundPoint = ofVec3f(-120.f + 10.f * col, 0, 20.f - 12.f * row);
                selectedTree = -1;
                keyPressed(' ');
                selectedTree = static_cast<int>(trees.size()) - 1;
                for (int step = 0; step < 3; ++step) {
                    keyPressed(' ');
                }
            }
        }
        selectedTree = -1;
        treeCount_ = trees.size();
        for (Tree* t : trees) {
            sphereCount_ += t->getMesh().size();
        }
    }

    double seconds_;
    Clock::time_point start_;
    int frames_ = 0;
    size_t treeCount_ = 0, sphereCount_ = 0;
    CallbackTimes times_;
};
}  // namespace

int main(int argc, char** argv) {
    double seconds = 60.0;
    std::unique_ptr<ofSoundCapture> capture;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--capture-audio" && i + 1 < argc) {
            capture = std::make_unique<ofSoundCapture>();
            std::string error;
            if (!capture->start(argv[++i], ofSoundStreamSampleRate, 2, &error)) {
                std::cerr << "garden_soak: --capture-audio: " << error << "\n";
                return 2;
            }
        } else if (std::atof(arg.c_str()) > 0) {
            seconds = std::atof(arg.c_str());
        } else {
            std::cerr << "usage: garden_soak [seconds] [--capture-audio FILE.wav]\n";
            return 2;
        }
    }
    static char answer[] = "3\n";
    std::FILE* console = fmemopen(answer, sizeof answer - 1, "r");
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    auto* garden = new SoakGarden(console, seconds);
    if (capture != nullptr) {
        garden->captureAudioTo(std::move(capture));
    }
    ofRunApp(garden);
}
