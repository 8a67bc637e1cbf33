// The emulator without a window: commands on standard input, stops on quit, SIGINT or SIGTERM.
#pragma once

#include <signal.h>

#include <functional>
#include <string>

#include "core/score_board.h"
#include "core/score_drivers.h"

namespace emulator {

// Call before any thread starts so that no other thread takes the stop signals.
sigset_t blockStopSignals();

// Says where the scores come from and whether data arrives, for the status command.
using StatusText = std::function<std::string()>;

// Returns the process exit status.
int runHeadless(ScoreBoard& board, ScoreDriver* driver, const StatusText& status,
                const sigset_t& stopSignals);

}  // namespace emulator
