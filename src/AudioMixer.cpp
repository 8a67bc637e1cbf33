#include "AudioMixer.h"

#include <algorithm>

#include "DistanceWeight.h"
#include "Tree.h"

MixScratch::MixScratch(int maxFrames)
    : voice(static_cast<unsigned>(maxFrames), 1), mono(static_cast<size_t>(maxFrames)) {}

void MixScratch::prepare(int frames) {
    if (voice.frames() != static_cast<unsigned>(frames)) {
        voice.resize(static_cast<size_t>(frames), 1);
    }
    if (mono.size() < static_cast<size_t>(frames)) {
        mono.resize(static_cast<size_t>(frames));
    }
    std::fill(mono.begin(), mono.begin() + frames, 0.f);
}

void mixTrees(const AudioScene& scene, size_t first, size_t last, int time, MixScratch& scratch,
              int bufferSize) {
    float* sum = scratch.mono.data();
    for (size_t t = first; t < last; ++t) {
        Tree* tree = scene.trees[t];
        tree->soundOut(time, &scratch.voice, scene.listener);
        const float weight = distanceWeight((scene.listener - tree->getPosition()).length());
        if (weight == 0.f) {
            continue;  // out of earshot, but its sequencer has kept time
        }
        const stk::StkFloat* voice = &scratch.voice[0];
        for (int i = 0; i < bufferSize; ++i) {
            sum[i] += static_cast<float>(voice[i]) * weight;
        }
    }
}

void writeAverage(const AudioScene& scene, const float* mono, float* output, int bufferSize) {
    if (scene.trees.empty()) {
        return;
    }
    const float count = static_cast<float>(scene.trees.size());
    for (int i = 0; i < bufferSize; ++i) {
        output[2 * i] = (output[2 * i] + mono[i]) / count;
        output[2 * i + 1] = (output[2 * i + 1] + mono[i]) / count;
    }
}

void mixScene(const AudioScene& scene, int time, MixScratch& scratch, float* output,
              int bufferSize) {
    scratch.prepare(bufferSize);
    mixTrees(scene, 0, scene.trees.size(), time, scratch, bufferSize);
    writeAverage(scene, scratch.mono.data(), output, bufferSize);
}
