// One output buffer of the garden: every tree renders its voice (so its sequencer keeps
// time, however far away it is), weighted by distance, summed, and written to both channels
// averaged over the trees.
#pragma once

#include <stk/Stk.h>

#include <vector>

#include "AudioScene.h"

// Scratch space for mixing on one thread, allocated up front: nothing is allocated while
// mixing unless a buffer is larger than any before.
struct MixScratch {
    explicit MixScratch(int maxFrames = 4096);
    // Sizes the voice buffer for `frames` and clears the sum.
    void prepare(int frames);

    stk::StkFrames voice;     // one tree's voice, one channel
    std::vector<float> mono;  // the weighted sum so far
};

// Renders trees [first, last) of the scene at `time` and adds their weighted voices into
// scratch.mono (prepared for bufferSize frames).
void mixTrees(const AudioScene& scene, size_t first, size_t last, int time, MixScratch& scratch,
              int bufferSize);

// Adds the weighted sum into both channels of `output` (interleaved stereo) and divides by
// the number of trees; without trees the output is left as it is.
void writeAverage(const AudioScene& scene, const float* mono, float* output, int bufferSize);

// The whole buffer on the calling thread.
void mixScene(const AudioScene& scene, int time, MixScratch& scratch, float* output,
              int bufferSize);
