// strtod on a copy: string_view is not NUL-terminated.
#include "number_text.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace emulator {

// Both parsers check the text as a whole and answer nullopt for every kind of bad input, so
// callers have one failure case to handle.
std::optional<double> parseNumber(std::string_view text) {
    if (text.empty() || text.size() > 64) {
        return std::nullopt;
    }
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // For "12x" strtod stops at the x, short of the end; "1e999" overflows to infinity and "nan"
    // parses, so isfinite is needed too.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    // Digits only, and at most five, rule out signs, blanks and overflow in strtol; 70000 gets
    // past this and fails the range test.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const long value = std::strtol(std::string(text).c_str(), nullptr, 10);
    if (value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace emulator
