// Command-line options of headset-emulator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/osc/osc_score_state.h"
#include "score_board.h"
#include "state_pacer.h"

namespace emulator {

// OSC input: on when any --osc-* option is given.
struct OscOptions {
    bool enabled = false;
    std::uint16_t port = 5000;
    OscPreset preset = OscPreset::Mapped;
    std::string mapPath;  // rules from a file instead of the scores preset
    std::string prefix;
    bool listenOnAllInterfaces = false;
    double smoothingSeconds = 2.0;
    std::string calibratePath;  // record a resting baseline and save it here
    double calibrationSeconds = 60.0;
    std::string profilePath;  // a baseline recorded before
};

struct EmulatorOptions {
    std::uint16_t port = 1726;
    std::optional<std::uint16_t> enginePort;
    double rateHz = 10.0;
    SendClock sendClock = SendClock::OnChange;
    double framePeriodSeconds = 1.0 / 60.0;
    bool headless = false;
    Scores initial{0.5f, 0.5f, 0.5f};
    std::string timelinePath;
    bool loop = false;
    bool demo = false;
    std::uint32_t seed = 1;
    OscOptions osc;
    bool help = false;
};

struct OptionsParse {
    EmulatorOptions options;
    std::string error;  // empty on success
};

// args excludes the program name. Accepts "--name value" and "--name=value"; a repeated
// option keeps its last value.
OptionsParse parseOptions(const std::vector<std::string>& args);
std::string usageText();

}  // namespace emulator
