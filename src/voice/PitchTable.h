// Pitches in whole hertz: 4 scales x 7 octave rows x 8 degrees. Row r runs from the C of
// octave r to the C above it: equal-tempered pitches cut to whole hertz.
#pragma once

namespace pitch {

constexpr int kScales = 4;
constexpr int kRows = 7;
constexpr int kDegrees = 8;

// Scales: 0 major, 1 natural minor, 2 major with flat sixth and seventh, 3 Mixolydian.
inline constexpr int kTable[kScales][kRows][kDegrees] = {
    {{16, 18, 20, 21, 24, 27, 30, 32},
     {32, 36, 41, 43, 49, 55, 61, 65},
     {65, 73, 82, 87, 98, 110, 123, 130},
     {130, 146, 164, 174, 196, 220, 246, 261},
     {261, 293, 329, 349, 392, 440, 493, 523},
     {523, 587, 659, 698, 784, 880, 987, 1046},
     {1046, 1174, 1318, 1396, 1568, 1760, 1975, 2092}},
    {{16, 18, 19, 21, 24, 25, 29, 32},
     {32, 36, 38, 43, 49, 51, 58, 65},
     {65, 73, 77, 87, 98, 103, 116, 130},
     {130, 146, 155, 174, 196, 207, 233, 261},
     {261, 293, 311, 349, 392, 415, 466, 523},
     {523, 587, 622, 698, 784, 830, 932, 1046},
     {1046, 1174, 1244, 1396, 1568, 1661, 1864, 2092}},
    {{16, 18, 20, 21, 24, 25, 29, 32},
     {32, 36, 41, 43, 49, 51, 58, 65},
     {65, 73, 82, 87, 98, 103, 116, 130},
     {130, 146, 164, 174, 196, 207, 233, 261},
     {261, 293, 329, 349, 392, 415, 466, 523},
     {523, 587, 659, 698, 784, 830, 932, 1046},
     {1046, 1174, 1318, 1396, 1568, 1661, 1864, 2092}},
    {{16, 18, 20, 21, 24, 27, 29, 32},
     {32, 36, 41, 43, 49, 55, 58, 65},
     {65, 73, 82, 87, 98, 110, 116, 130},
     {130, 146, 164, 174, 196, 220, 233, 261},
     {261, 293, 329, 349, 392, 440, 466, 523},
     {523, 587, 659, 698, 784, 880, 932, 1046},
     {1046, 1174, 1318, 1396, 1568, 1760, 1864, 2092}},
};

// The MIDI note of each entry: row r starts at the C of octave r (MIDI note 12 (r + 1)), and
// each degree lies these semitones above it. The hertz above are those notes' pitches in
// whole hertz, within 1 Hz (2 Hz in the top row).
inline constexpr int kDegreeSemitones[kScales][kDegrees] = {
    {0, 2, 4, 5, 7, 9, 11, 12},
    {0, 2, 3, 5, 7, 8, 10, 12},
    {0, 2, 4, 5, 7, 8, 10, 12},
    {0, 2, 4, 5, 7, 9, 10, 12},
};
constexpr int midiNote(int scale, int row, int degree) {
    return 12 * (row + 1) + kDegreeSemitones[scale][degree];
}

}  // namespace pitch
