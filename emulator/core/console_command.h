// Commands typed on the headless emulator's standard input.
#pragma once

#include <string>
#include <string_view>

#include "score_board.h"

namespace emulator {

struct ConsoleCommand {
    enum class Kind { Empty, SetOne, SetAll, Show, Status, Calibrate, Help, Quit, Invalid };
    Kind kind = Kind::Empty;
    ScoreName score = ScoreName::Excitement;  // SetOne
    float value = 0.0f;                       // SetOne
    Scores scores;                            // SetAll
    std::string file;                         // Calibrate: where the profile goes
    double seconds = 60.0;                    // Calibrate: how long to record
    std::string error;                        // Invalid: what to tell the user
};

ConsoleCommand parseConsoleCommand(std::string_view line);
const char* consoleHelpText();

}  // namespace emulator
