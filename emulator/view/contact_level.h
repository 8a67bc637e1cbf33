// How well each sensor touches the skin, as the wearer sees it: a level, its colour and word.
#pragma once

#include "view_types.h"

namespace emulator::view {

enum class ContactLevel { Unknown, Good, Fair, Off };

// From a horseshoe value (1 good, 2 and 3 fair, 4 and above off, 0 never reported) and the
// seconds since the last message (< 0: none yet). A reading older than staleAfterSeconds is
// unknown: the sensor may have moved since.
ContactLevel contactLevel(int horseshoe, double secondsSinceMessage,
                          double staleAfterSeconds = 1.0);

Rgb contactColour(ContactLevel level);
const char* contactWord(ContactLevel level);  // "good", "fair", "off", "unknown"

}  // namespace emulator::view
