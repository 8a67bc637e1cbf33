// Choosing an output by name or description, with messages that say what there is instead.
#include "ofSoundOutputChoice.h"

namespace of_audio_detail {

namespace {

// Every index in `which` must be valid for `outputs`, as nothing checks it here. Indices {0, 2}
// over outputs a, b, c give "a, c".
std::string joinNames(const std::vector<ofSoundOutput>& outputs, const std::vector<int>& which) {
    std::string names;
    for (int i : which) {
        names += (names.empty() ? "" : ", ") + outputs[static_cast<size_t>(i)].name;
    }
    return names;
}

std::vector<int> allIndices(const std::vector<ofSoundOutput>& outputs) {
    std::vector<int> all;
    for (size_t i = 0; i < outputs.size(); ++i) {
        all.push_back(static_cast<int>(i));
    }
    return all;
}

}  // namespace

OutputChoice chooseOutput(const std::vector<ofSoundOutput>& outputs, const std::string& wanted) {
    OutputChoice choice;
    if (outputs.empty()) {
        choice.error = wanted.empty()
                           ? "no sound output found"
                           : "no sound output named '" + wanted + "': there are no sound outputs";
        return choice;
    }
    if (wanted.empty()) {
        // The first output stands unless one is flagged default; if several are flagged, the
        // earliest wins.
        choice.index = 0;
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (outputs[i].isDefault) {
                choice.index = static_cast<int>(i);
                break;
            }
        }
        return choice;
    }
    // Matches by description are only collected during the scan, because a later output may still
    // have the exact name and a name beats a description. If output 0 is described as "X" and
    // output 1 is named "X", asking for "X" gives 1.
    std::vector<int> described;
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].name == wanted) {
            choice.index = static_cast<int>(i);
            return choice;
        }
        if (outputs[i].description == wanted) {
            described.push_back(static_cast<int>(i));
        }
    }
    // Reached only when no name matched. In the two branches below index keeps its -1, which
    // callers can rely on together with a filled error.
    if (described.size() == 1) {
        choice.index = described.front();
    } else if (described.size() > 1) {
        // Several sinks of one kind share a description; only their names tell them apart.
        choice.error = "'" + wanted + "' describes " + std::to_string(described.size()) +
                       " sound outputs; name one of them: " + joinNames(outputs, described);
    } else {
        choice.error = "no sound output named '" + wanted +
                       "'; the outputs are: " + joinNames(outputs, allIndices(outputs));
    }
    return choice;
}

}  // namespace of_audio_detail
