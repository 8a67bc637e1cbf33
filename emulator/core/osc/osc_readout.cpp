// Words for the drop counts and for silence, shared by the presets and the status line.
#include "osc_readout.h"

#include <utility>

namespace emulator {

// Turns counts and times into short phrases: the non-zero drop counts joined by commas, seconds
// with their trailing zeros cut, and a silence reason that builds on the seconds text.
std::string OscDrops::describe() const {
    const std::pair<std::size_t, const char*> counts[] = {
        {oversized, "oversized"},          {malformed, "malformed"},
        {excess, "past the packet limit"}, {flood, "over the rate limit"},
        {wrongTypes, "wrong type tags"},   {wrongCount, "wrong argument count"},
        {notFinite, "not finite"}};
    std::string text;
    for (const auto& [count, what] : counts) {
        if (count != 0) {
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
        }
    }
    return text;
}

std::string secondsText(double seconds) {
    std::string text = std::to_string(seconds);
    // std::to_string writes six decimals, so 0.5 arrives as "0.500000" and is cut to "0.5", while
    // 1.0 is cut to "1." and then loses its point below.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string silenceReason(double lastAt, double staleAfterSeconds) {
    return lastAt < 0.0 ? "no message yet"
                        : "no message for more than " + secondsText(staleAfterSeconds) + " s";
}

}  // namespace emulator
