// A windowless program for the audio e2e test: plays a 440 Hz sine at 0.25 through the kit's
// output stream for a few seconds, closes it, and prints what the stream reported.
//
//   tone_probe [seconds] [--stall-at S --stall-ms M]
// --stall makes the audio thread sleep M ms once, S seconds in, so the harness can prove it
// notices a dropout.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ofBaseApp.h"
#include "ofSoundStream.h"
#include "ofSoundStreamStats.h"

namespace {

class ToneApp : public ofBaseApp {
public:
    ToneApp(double stallAtSeconds, int stallMs) : stallAt_(stallAtSeconds), stallMs_(stallMs) {}

    void audioOut(float* out, int nFrames, int nChannels) override {
        constexpr double kTwoPi = 6.283185307179586;
        const double step = kTwoPi * 440.0 / ofSoundStreamSampleRate;
        for (int i = 0; i < nFrames; ++i) {
            const float v = static_cast<float>(0.25 * std::sin(phase_));
            phase_ += step;
            if (phase_ >= kTwoPi) {
                phase_ -= kTwoPi;
            }
            for (int c = 0; c < nChannels; ++c) {
                out[i * nChannels + c] = v;
            }
        }
        framesPlayed_ += nFrames;
        if (stallMs_ > 0 && !stalled_ && framesPlayed_ >= stallAt_ * ofSoundStreamSampleRate) {
            stalled_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs_));
        }
    }

private:
    double phase_ = 0;
    long framesPlayed_ = 0;
    double stallAt_;
    int stallMs_;
    bool stalled_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3.0;
    double stallAt = 0;
    int stallMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stall-at") == 0 && i + 1 < argc) {
            stallAt = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--stall-ms") == 0 && i + 1 < argc) {
            stallMs = std::atoi(argv[++i]);
        } else {
            seconds = std::atof(argv[i]);
        }
    }
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: tone_probe [seconds] [--stall-at S --stall-ms M]\n");
        return 2;
    }

    ToneApp app(stallAt, stallMs);
    const bool opened = ofSoundStreamSetup(2, 0, &app);
    const ofSoundStreamStats atOpen = ofSoundStreamGetStats();
    std::printf("opened=%d api=%s device=\"%s\" rate=%u frames=%u buffers=%u\n", opened ? 1 : 0,
                atOpen.api.c_str(), atOpen.deviceName.c_str(), atOpen.sampleRate,
                atOpen.bufferFrames, atOpen.numberOfBuffers);
    std::fflush(stdout);

    // The program's job is to play for this long; silently so when no device opened.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ofSoundStreamClose();
    ofSoundStreamClose();  // a second close must be harmless

    const ofSoundStreamStats done = ofSoundStreamGetStats();
    std::printf("delivered=%llu xruns=%llu underflows=%llu\n",
                static_cast<unsigned long long>(done.buffersDelivered),
                static_cast<unsigned long long>(done.xruns),
                static_cast<unsigned long long>(done.underflows));
    // After close no callback runs: the count must not move any more.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool quiet = ofSoundStreamGetStats().buffersDelivered == done.buffersDelivered;
    std::printf("after_close_quiet=%d\n", quiet ? 1 : 0);
    return quiet ? 0 : 1;
}
