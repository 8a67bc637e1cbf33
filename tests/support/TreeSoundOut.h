// A tree's voice heard on its own, buffer by buffer: what tests hold the mixer, a reopened
// garden and the sequencer against. The application mixes voices itself (AudioMixer).
#pragma once

#include <stk/Stk.h>

#include "Tree.h"
#include "ofVec3f.h"

// One tick of the tree's voice at `time` (starting or releasing a note) and its next frames
// into channel 0 of `frames`; `listener` is not used.
void soundOut(Tree& tree, int time, stk::StkFrames* frames, ofVec3f listener);
