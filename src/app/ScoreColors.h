// The colours of the three scores, shared by the bars at the pointer and the colour key.
#pragma once

#include "ofColor.h"

namespace score_color {
const ofColor kValence(247, 63, 104, 205);
const ofColor kExcitement(15, 247, 25, 205);
const ofColor kEngagement(50, 129, 255, 205);
}  // namespace score_color
