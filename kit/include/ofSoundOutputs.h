// The sound outputs the stream can play on, and choosing one other than the default before
// ofSoundStreamSetup opens it.
#pragma once

#include <string>
#include <vector>

struct ofSoundOutput {
    std::string name;         // what ofSoundStreamSelectOutput takes, e.g. a PulseAudio sink name
    std::string description;  // for people, e.g. "Built-in Audio Analog Stereo"; may be empty
    bool isDefault = false;   // the output the stream opens when none is selected
};

struct ofSoundOutputList {
    std::string api;  // the audio layer the stream would use now: "pulse", "jack", "alsa"
    std::vector<ofSoundOutput> outputs;
};

// Asks the audio layer now; no stream is opened.
ofSoundOutputList ofSoundStreamListOutputs();

// Makes later ofSoundStreamSetup calls open the output with this name (or, when no name
// matches, this description if only one output has it); "" goes back to the default. Returns
// false with a one-line reason in *error when no current output matches, keeping the choice.
bool ofSoundStreamSelectOutput(const std::string& nameOrDescription, std::string* error);
