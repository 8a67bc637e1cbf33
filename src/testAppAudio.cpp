// The audio stream and its callback.
#include "AudioMixer.h"
#include "testApp.h"

namespace {
constexpr int kTickWrap = 10000;
constexpr int kMaxFramesPerBuffer = 8192;
}  // namespace

void testApp::setupSynth() {
    stk::Stk::setSampleRate(44100.0);
    // Sized for the requested 256 frames; a device that insists on another size costs one
    // resize on its first buffer only.
    voiceBuffer_.resize(256, 1);
    ofSoundStreamSetup(2, 0);
}

void testApp::audioOut(float* output, int bufferSize, int /*nChannels*/) {
    if (bufferSize > 0 && bufferSize <= kMaxFramesPerBuffer) {
        if (voiceBuffer_.frames() != static_cast<unsigned>(bufferSize)) {
            voiceBuffer_.resize(static_cast<size_t>(bufferSize), 1);
        }
        if (const AudioScene* scene = audioScene_.acquire()) {
            mixScene(*scene, stkTime, voiceBuffer_, output, bufferSize);
        }
        audioScene_.release();
    }
    stkTime = (stkTime + 1) % kTickWrap;
}
