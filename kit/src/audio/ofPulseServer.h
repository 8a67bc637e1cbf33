// Asks the PulseAudio server for its sinks and its default sink, with libpulse directly:
// RtAudio 5.2 merges sinks that share a description and loses the default flag on the way.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ofSoundOutputs.h"

namespace of_audio_detail {

// The server libpulse finds from the environment (PULSE_SERVER, client.conf), asked as the
// client `clientName`. Sinks in the server's order, the default one flagged; nullopt when no
// server answers within the timeout.
std::optional<std::vector<ofSoundOutput>> queryPulseSinks(const std::string& clientName,
                                                          std::chrono::milliseconds timeout);

}  // namespace of_audio_detail
