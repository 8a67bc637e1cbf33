// Which of the audio layer's outputs the stream opens: the one asked for or the default.
#pragma once

#include <string>
#include <vector>

#include "ofSoundOutputs.h"

namespace of_audio_detail {

struct OutputChoice {
    int index = -1;     // into the list; -1 when error says why none fits
    std::string error;  // one line, no trailing period
};

// wanted == "": the output flagged default, else the first. Otherwise an exact name, else an
// exact description that only one output has.
OutputChoice chooseOutput(const std::vector<ofSoundOutput>& outputs, const std::string& wanted);

}  // namespace of_audio_detail
