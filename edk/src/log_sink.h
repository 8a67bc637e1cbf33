// Where the library's diagnostics go: one line each, called from any thread.
#pragma once

#include <functional>
#include <string>

namespace edk {

using LogSink = std::function<void(const std::string& line)>;

// Writes "edk: <line>" to stderr.
void logToStderr(const std::string& line);

}  // namespace edk
