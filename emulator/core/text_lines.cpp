// White space is what `std::istream >> word` skips in the classic locale.
#include "text_lines.h"

#include <fstream>
#include <sstream>

namespace emulator {
namespace {

// Cuts text into lines and lines into words, and reads whole files, for the emulator's line-based
// formats.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

}  // namespace

std::string lineTooLongProblem() {
    return "line longer than " + std::to_string(kMaxLineLength) + " characters";
}

std::string_view takeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // With no '\n' left, end + 1 would wrap to 0 and take nothing off, so the rest is removed
    // whole: "a\nb" gives "a", then "b", and leaves text empty.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

std::vector<std::string> lineWords(std::string_view line) {
    // Without a '#', find returns npos and substr keeps the whole line. A '#' inside a word cuts
    // it too: "a#b" gives "a".
    line = line.substr(0, line.find('#'));
    std::vector<std::string> words;
    for (std::size_t start = line.find_first_not_of(kWhiteSpace); start != line.npos;) {
        const std::size_t end = line.find_first_of(kWhiteSpace, start);
        words.emplace_back(line.substr(start, end - start));
        start = end == line.npos ? end : line.find_first_not_of(kWhiteSpace, end);
    }
    return words;
}

bool readTextFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream contents;
    // An empty file sets contents' fail bit, as nothing is inserted, but str() still gives "".
    contents << file.rdbuf();
    text = contents.str();
    return true;
}

}  // namespace emulator
