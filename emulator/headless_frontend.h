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
// Starts recording a resting baseline into a file for so many seconds; "" or why not.
using CalibrateAction = std::function<std::string(const std::string& file, double seconds)>;

// Returns the process exit status.
int runHeadless(ScoreBoard& board, ScoreDriver* driver, const StatusText& status,
                const CalibrateAction& calibrate, const sigset_t& stopSignals);

}  // namespace emulator
