// One output buffer of the garden: every tree renders its voice (so its sequencer keeps
// time, however far away it is), weighted by distance, into both channels, averaged.
#pragma once

#include <stk/Stk.h>

#include "AudioScene.h"

// Renders trees [first, last) of the scene at `time` and adds their weighted voices into
// `output` (bufferSize interleaved stereo frames). `voiceBuffer` has bufferSize frames.
void mixTrees(const AudioScene& scene, size_t first, size_t last, int time,
              stk::StkFrames& voiceBuffer, float* output, int bufferSize);

// Divides the summed buffer by the number of trees (nothing to do without trees).
void averageOverTrees(const AudioScene& scene, float* output, int bufferSize);

// The whole buffer on the calling thread: mixTrees over all trees, then the average.
void mixScene(const AudioScene& scene, int time, stk::StkFrames& voiceBuffer, float* output,
              int bufferSize);
