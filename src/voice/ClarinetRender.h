// Renders clarinet voices several at a time: each path loads a group of voices' state into
// SIMD lanes, runs the buffer for all of them at once and stores the state back. The path is
// chosen at start-up from what the processor offers; GARDEN_CLARINET_PATH (scalar, avx2,
// avx512) or selectClarinetPath() picks another one the processor supports.
#pragma once

#include <cstddef>

#include "ClarinetState.h"

enum class ClarinetPath { Scalar, Avx2, Avx512 };

const char* clarinetPathName(ClarinetPath path);
// Compiled in and offered by this processor (the scalar path always is).
bool clarinetPathSupported(ClarinetPath path);
// Voices rendered side by side on the path: 1, 8 or 16.
int clarinetPathLanes(ClarinetPath path);
// Any thread; takes effect from the next render call. False, and no change, when unsupported.
bool selectClarinetPath(ClarinetPath path);
ClarinetPath selectedClarinetPath();

// Audio thread: `frames` frames of each voice, added into mix[0, frames) weighted by
// weights[v]. Voices at rest are not computed (their noise and vibrato move on).
void renderClarinets(ClarinetState* const* voices, const float* weights, size_t count, int frames,
                     float* mix);
// One voice's own samples into out[0, frames): exactly what renderClarinets adds for it,
// before its weight.
void renderClarinet(ClarinetState& voice, float* out, int frames);
