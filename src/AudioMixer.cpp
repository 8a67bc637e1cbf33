#include "AudioMixer.h"

#include "DistanceWeight.h"
#include "Tree.h"

void mixTrees(const AudioScene& scene, size_t first, size_t last, int time,
              stk::StkFrames& voiceBuffer, float* output, int bufferSize) {
    for (size_t t = first; t < last; ++t) {
        Tree* tree = scene.trees[t];
        tree->soundOut(time, &voiceBuffer, scene.listener);
        const float weight = distanceWeight((scene.listener - tree->getPosition()).length());
        if (weight == 0.f) {
            continue;
        }
        const stk::StkFloat* voice = &voiceBuffer[0];
        for (int i = 0; i < bufferSize; ++i) {
            const float s = static_cast<float>(voice[i]) * weight;
            output[2 * i] += s;
            output[2 * i + 1] += s;
        }
    }
}

void averageOverTrees(const AudioScene& scene, float* output, int bufferSize) {
    if (scene.trees.empty()) {
        return;
    }
    const float count = static_cast<float>(scene.trees.size());
    for (int i = 0; i < 2 * bufferSize; ++i) {
        output[i] /= count;
    }
}

void mixScene(const AudioScene& scene, int time, stk::StkFrames& voiceBuffer, float* output,
              int bufferSize) {
    mixTrees(scene, 0, scene.trees.size(), time, voiceBuffer, output, bufferSize);
    averageOverTrees(scene, output, bufferSize);
}
