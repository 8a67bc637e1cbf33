/*
 * Maps a tree's weight to a MIDI velocity and its identity to a channel.
 */
#include "NoteNumbers.h"

#include <algorithm>
#include <cmath>

namespace rig {

int velocityOf(float weight) {
    if (!(weight > 0)) {
        return 0;
    }
    constexpr double kRangeDecibels = 60;
    const double decibels = 20.0 * std::log10(std::min(1.0, static_cast<double>(weight)));
    // Weight 0.1 is -20 dB, so 127 * (1 - 20 / 60) = 84.67 rounds to 85.
    const long velocity = std::lround(127.0 * (1.0 + decibels / kRangeDecibels));
    return static_cast<int>(std::clamp(velocity, 1L, 127L));
}

int channelOf(uint32_t tree) {
    // Identities count planted trees from 1.
    return static_cast<int>((tree == 0 ? 0 : tree - 1) % 16);
}

}  // namespace rig
