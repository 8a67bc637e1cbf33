#include "AudioMixer.h"

#include "DistanceWeight.h"
#include "Tree.h"

void mixScene(const AudioScene& scene, int time, stk::StkFrames& voiceBuffer, float* output,
              int bufferSize) {
    if (scene.trees.empty()) {
        return;
    }
    for (Tree* tree : scene.trees) {
        tree->soundOut(time, &voiceBuffer, scene.listener);
        float weight = distanceWeight((scene.listener - tree->getPosition()).length());
        if (weight == 0.f) {
            continue;
        }
        const stk::StkFloat* voice = &voiceBuffer[0];
        for (int i = 0; i < bufferSize; ++i) {
            float s = static_cast<float>(voice[i]) * weight;
            output[2 * i] += s;
            output[2 * i + 1] += s;
        }
    }
    const float count = static_cast<float>(scene.trees.size());
    for (int i = 0; i < 2 * bufferSize; ++i) {
        output[i] /= count;
    }
}
