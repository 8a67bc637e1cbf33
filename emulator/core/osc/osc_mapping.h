// Which OSC address and argument feeds which score: the scores preset and mapping files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/score_board.h"

namespace emulator {

struct OscRule {
    std::string address;  // normalised: starts with '/'
    std::size_t argument = 0;
    ScoreName score = ScoreName::Excitement;
    // Without a range the value must already be 0..1 (a negative value means no data); with
    // one, low maps to 0 and high to 1, clamped.
    bool hasRange = false;
    double low = 0.0;
    double high = 1.0;
    // The message must carry this one argument and no other (the scores preset); mapping-file
    // rules read their argument from messages of any length.
    bool soleArgument = false;
};

struct OscMapParse {
    std::vector<OscRule> rules;
    std::string error;  // "FILE:LINE: reason"; empty on success
};

// Lines of "ADDRESS ARGUMENT SCORE [LOW HIGH]", '#' comments, blank lines ignored.
OscMapParse parseOscMap(std::string_view text, const std::string& fileName);
OscMapParse loadOscMap(const std::string& path);

// /garden/excitement, /garden/engagement, /garden/valence: one argument, 0..1.
std::vector<OscRule> scoresPresetRules();

// Adds a missing leading '/', and strips prefix (itself normalised) when the address starts
// with it. An empty prefix strips nothing.
std::string normaliseOscAddress(std::string_view address, std::string_view prefix);

}  // namespace emulator
