// Commands typed on the headless emulator's standard input.
#pragma once

#include <string>
#include <string_view>

#include "score_board.h"

namespace emulator {

struct ConsoleCommand {
    enum class Kind { Empty, SetOne, SetAll, Show, Status, Help, Quit, Invalid };
    Kind kind = Kind::Empty;
    ScoreName score = ScoreName::Excitement;  // SetOne
    float value = 0.0f;                       // SetOne
    Scores scores;                            // SetAll
    std::string error;                        // Invalid: what to tell the user
};

ConsoleCommand parseConsoleCommand(std::string_view line);
const char* consoleHelpText();

}  // namespace emulator
