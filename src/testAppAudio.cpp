// The audio stream and its callback.
#include "ofAudioPriority.h"
#include "ofSoundCapture.h"
#include "testApp.h"

namespace {
constexpr int kTickWrap = 10000;
}

void testApp::setupSynth() {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    // Offline the caller mixes alone: with no helper thread sharing the voices, the order of
    // the sum, and so every sample, is the same each time.
    if (!soundDeviceEnabled_) {
        return;
    }
    mixer_.start();
    ofSoundStreamSetup(2, 0);
    if (!mixer_.helperRealtime()) {
        // Refused real-time priority (as most users are): drawing and the rest step down so
        // that the sound threads come first when the cores are busy.
        ofLowerNonAudioThreads();
    }
}

void testApp::audioOut(float* output, int bufferSize, int nChannels) {
    if (bufferSize > 0) {
        if (const AudioScene* scene = audioScene_.acquire()) {
            mixer_.mix(*scene, stkTime, output, bufferSize);
        }
        // A helper late with a group may still read the scene: it stays alive until let go.
        audioScene_.release(mixer_.sceneStillInUse());
        if (capture_ != nullptr) {
            capture_->write(output, bufferSize, nChannels);
        }
    }
    stkTime = (stkTime + 1) % kTickWrap;
}
