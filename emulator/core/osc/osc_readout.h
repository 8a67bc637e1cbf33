// What an OSC preset writes as it reads messages: a channel per score, and the counts of what
// it dropped, by reason.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "core/score_board.h"

namespace emulator {

// Counts of what was refused, by reason.
struct OscDrops {
    std::size_t oversized = 0;
    std::size_t malformed = 0;
    std::size_t excess = 0;  // too many in one packet, or bundles nested too deep
    std::size_t flood = 0;   // over the per-second budget
    std::size_t wrongTypes = 0;
    std::size_t wrongCount = 0;
    std::size_t notFinite = 0;
    std::size_t total() const {
        return oversized + malformed + excess + flood + wrongTypes + wrongCount + notFinite;
    }
    std::string describe() const;  // "2 malformed, 1 not finite"
};

// One score: its latest value, its smoothed value, when it last had good data, and a standing
// problem (bad contact, a value that is not finite) that means no data at any time.
struct ScoreChannel {
    double latest = 0.0;
    double smoothed = 0.0;
    double lastGood = -1.0;  // < 0: never
    std::string problem;     // set: no data whatever the time
    bool fresh = false;
    std::string reason;  // why not fresh, after OscScoreState::advance
};

struct OscReadout {
    std::array<ScoreChannel, 3> channels;
    OscDrops drops;

    ScoreChannel& channel(ScoreName score) { return channels[static_cast<std::size_t>(score)]; }
    const ScoreChannel& channel(ScoreName score) const {
        return channels[static_cast<std::size_t>(score)];
    }
};

// Seconds without trailing zeros: "1", "0.5".
std::string secondsText(double seconds);
// Silence as a reason for no data: "no message yet" while lastAt < 0 (never), else "no message
// for more than 1 s".
std::string silenceReason(double lastAt, double staleAfterSeconds);

}  // namespace emulator
