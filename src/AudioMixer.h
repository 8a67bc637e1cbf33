// One output buffer of the garden: every tree renders its voice (so its sequencer keeps
// time, however far away it is), weighted by distance, into both channels, averaged.
#pragma once

#include <stk/Stk.h>

#include "AudioScene.h"

// `output` holds bufferSize interleaved stereo frames, cleared by the caller; `voiceBuffer`
// is a one-channel buffer of bufferSize frames reused for every tree.
void mixScene(const AudioScene& scene, int time, stk::StkFrames& voiceBuffer, float* output,
              int bufferSize);
