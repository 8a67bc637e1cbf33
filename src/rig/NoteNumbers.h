// How a garden note becomes a MIDI note: its velocity from its tree's distance weight and its
// channel from its tree (its number comes from the pitch table, pitch::midiNote).
#pragma once

#include <cstdint>

namespace rig {

// 127 at weight 1 and above (the mix's full level), falling linearly with the level in
// decibels to 1 at 60 dB down; 0 for weight 0 (out of earshot, the mix adds nothing).
int velocityOf(float weight);

// Round-robin over the 16 channels (0-15) by planting order: the first tree planted plays
// on channel 0 (MIDI channel 1), the 17th again on it.
int channelOf(uint32_t tree);

}  // namespace rig
