// The stereo mix: every tree renders its voice each buffer, weighted by its distance from
// the camera, summed into both channels and averaged over the trees.
#include "DistanceWeight.h"
#include "testApp.h"

namespace {
constexpr int kTickWrap = 10000;
constexpr int kMaxFramesPerBuffer = 8192;
}  // namespace

void testApp::setupSynth() {
    stk::Stk::setSampleRate(44100.0);
    // Sized for the requested 256 frames; a device that insists on other sizes gets a
    // resize on its first buffer only.
    voiceBuffer_.resize(256, 1);
    ofSoundStreamSetup(2, 0);
}

void testApp::audioOut(float* output, int bufferSize, int /*nChannels*/) {
    if (bufferSize <= 0 || bufferSize > kMaxFramesPerBuffer) {
        return;  // nothing sane to mix into; the kit has already cleared the buffer
    }
    if (voiceBuffer_.frames() != static_cast<unsigned>(bufferSize)) {
        voiceBuffer_.resize(static_cast<size_t>(bufferSize), 1);
    }
    const AudioScene* scene = audioScene_.acquire();
    if (scene && !scene->trees.empty()) {
        for (Tree* tree : scene->trees) {
            tree->soundOut(stkTime, &voiceBuffer_, scene->listener);
            float weight = distanceWeight((scene->listener - tree->getPosition()).length());
            if (weight == 0.f) {
                continue;  // beyond earshot, but its sequencer has kept time
            }
            for (int i = 0; i < bufferSize; ++i) {
                float s = static_cast<float>(voiceBuffer_(static_cast<size_t>(i), 0)) * weight;
                output[2 * i] += s;
                output[2 * i + 1] += s;
            }
        }
        const float count = static_cast<float>(scene->trees.size());
        for (int i = 0; i < 2 * bufferSize; ++i) {
            output[i] /= count;
        }
    }
    audioScene_.release();
    stkTime = (stkTime + 1) % kTickWrap;
}
