// Traffic-light colours, each also named in words for readers who do not tell them apart.
#include "contact_level.h"

namespace emulator::view {

// Turns a sensor's horseshoe value and the age of the last message into a contact level, and a
// level into its colour and word. Missing and stale readings are ruled out first, so an old value
// never shows as good contact.
ContactLevel contactLevel(int horseshoe, double secondsSinceMessage, double staleAfterSeconds) {
    if (secondsSinceMessage < 0.0 || secondsSinceMessage > staleAfterSeconds || horseshoe <= 0) {
        return ContactLevel::Unknown;
    }
    if (horseshoe == 1) {
        return ContactLevel::Good;
    }
    return horseshoe < 4 ? ContactLevel::Fair : ContactLevel::Off;
}

Rgb contactColour(ContactLevel level) {
    switch (level) {
        case ContactLevel::Good:
            return {40, 200, 80};
        case ContactLevel::Fair:
            return {245, 190, 20};
        case ContactLevel::Off:
            return {230, 45, 45};
        case ContactLevel::Unknown:
            // Leaves the switch for the grey below. Having no default label lets the compiler warn
            // when a new level is not handled.
            break;
    }
    return {125, 125, 130};
}

const char* contactWord(ContactLevel level) {
    switch (level) {
        case ContactLevel::Good:
            return "good";
        case ContactLevel::Fair:
            return "fair";
        case ContactLevel::Off:
            return "off";
        case ContactLevel::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace emulator::view
