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
        const AudioScene* scene = nextScene_ != nullptr ? nextScene_ : audioScene_.acquire();
        if (scene != nullptr) {
            mixer_.mix(*scene, stkTime, output, bufferSize);
        }
        if (capture_ != nullptr) {
            capture_->write(output, bufferSize, nChannels);
        }
    }
    stkTime = (stkTime + 1) % kTickWrap;
    // A helper late with a group may still read the scene: it stays alive until let go.
    audioScene_.release(mixer_.sceneStillInUse());
    nextScene_ = nullptr;
    // The next buffer begins on the mixing helper now, from the latest picture, so that the
    // next callback mostly collects it: a helper kept waiting by the scheduler then has a
    // whole period to catch up. That picture stays announced until then (what changes in
    // between is heard a buffer later).
    if (bufferSize > 0) {
        if (const AudioScene* next = audioScene_.acquire()) {
            if (mixer_.startNext(*next, stkTime, bufferSize)) {
                nextScene_ = next;
            } else {
                audioScene_.release(mixer_.sceneStillInUse());
            }
        }
    }
}
