// Line-based text the emulator reads (timelines, OSC mapping files, calibration profiles, typed
// commands): '#' starts a comment and words are separated by white space.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// Files refuse longer lines, so that a file that is not text is named rather than read on.
constexpr std::size_t kMaxLineLength = 1024;

// "line longer than 1024 characters"
std::string lineTooLongProblem();

// Takes the text up to the next '\n', or to the end, off the front of text.
std::string_view takeLine(std::string_view& text);

// The words before any '#', split at white space; none for a blank or comment line.
std::vector<std::string> lineWords(std::string_view line);

// The whole of the file at `path` into `text`; false when it cannot be opened.
bool readTextFile(const std::string& path, std::string& text);

}  // namespace emulator
