// What each instruction set's translation unit provides to ClarinetRender.cpp.
#pragma once

#include "ClarinetState.h"

// Up to `lanes` voices, none at rest, rendered together for `frames` frames. Each voice's
// samples times its weight are added into `mix`; `outs`, when given, receives each voice's
// own samples.
struct ClarinetGroup {
    ClarinetState* const* voices;
    const float* weights;
    int count;
    int frames;
    float* mix;
    float* const* outs;
};

using ClarinetGroupRenderer = void (*)(const ClarinetGroup& group);

void renderClarinetGroupScalar(const ClarinetGroup& group);
void renderClarinetGroupAvx2(const ClarinetGroup& group);    // 8 lanes
void renderClarinetGroupAvx512(const ClarinetGroup& group);  // 16 lanes
