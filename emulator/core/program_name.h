// The name the program was started under, for its messages: headset-service for a real
// headset's input, headset-emulator for our own score sources (the same program).
#pragma once

namespace emulator {

// Keeps "headset-service" when argv[0] ends in it; anything else is headset-emulator.
void setProgramName(const char* argv0);
const char* programName();

}  // namespace emulator
