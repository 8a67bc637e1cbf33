// Choosing the output to open from the audio layer's list: the default, a name, a description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofSoundOutputChoice.h"

using of_audio_detail::chooseOutput;

namespace {

// Three null sinks as PulseAudio shows them: one description for all, told apart by name.
const std::vector<ofSoundOutput> kNullSinks = {
    {"sink_a", "Null Output", false},
    {"sink_b", "Null Output", true},
    {"sink_c", "Null Output", false},
};
// The third output's name equals the second one's description, so the wish "USB Headset" fits
// index 2 by name and index 1 by description. The table expects 2: a name match has to win over a
// description match.
const std::vector<ofSoundOutput> kCard = {
    {"alsa_output.pci.analog-stereo", "Built-in Audio Analog Stereo", true},
    {"alsa_output.usb.analog-stereo", "USB Headset", false},
    {"USB Headset", "Speakers named like the headset", false},
};
// No entry carries the default flag, so a request for the default has to fall back on list order
// and take index 0.
const std::vector<ofSoundOutput> kNoDefaultFlag = {{"hw:0,0", "", false}, {"hw:1,0", "", false}};

// One call of chooseOutput: the list, the wish, and both fields expected back. The list is a
// pointer, so rows share the vectors above instead of copying them.
struct Case {
    const char* what;
    const std::vector<ofSoundOutput>* outputs;
    std::string wanted;
    int index;          // -1: refused
    const char* error;  // the exact message when refused
};

// With an empty list there is no first entry to fall back on, so even the default is refused with
// index -1.
const std::vector<ofSoundOutput> kNone;

const Case kCases[] = {
    {"the default is the flagged one, wherever it is", &kNullSinks, "", 1, ""},
    {"with nothing flagged, the first", &kNoDefaultFlag, "", 0, ""},
    {"a name picks that output even when descriptions are shared", &kNullSinks, "sink_c", 2, ""},
    {"a name picks the first of the list too", &kNullSinks, "sink_a", 0, ""},
    {"a unique description picks its output", &kCard, "USB Headset", 2, ""},
    {"a description picks its output", &kCard, "Built-in Audio Analog Stereo", 0, ""},
    {"names are matched exactly", &kNullSinks, "SINK_A", -1,
     "no sound output named 'SINK_A'; the outputs are: sink_a, sink_b, sink_c"},
    {"a shared description names no single output", &kNullSinks, "Null Output", -1,
     "'Null Output' describes 3 sound outputs; name one of them: sink_a, sink_b, sink_c"},
    {"an unknown name lists what there is", &kNoDefaultFlag, "hw:2,0", -1,
     "no sound output named 'hw:2,0'; the outputs are: hw:0,0, hw:1,0"},
    {"no outputs at all, by name", &kNone, "sink_a", -1,
     "no sound output named 'sink_a': there are no sound outputs"},
    {"no outputs at all, the default", &kNone, "", -1, "no sound output found"},
};

}  // namespace

TEST(OutputChoice, TableOfListsAndWishes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto choice = chooseOutput(*c.outputs, c.wanted);
        // A mismatch does not stop the loop, so one run shows all the rows that fail.
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.error, c.error);
    }
}
