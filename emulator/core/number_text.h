// Strict parsing of numbers typed by people: the whole text must be the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace emulator {

// A finite decimal number, or nothing.
std::optional<double> parseNumber(std::string_view text);
// A TCP port 0..65535 (0 lets the system pick), or nothing.
std::optional<std::uint16_t> parsePort(std::string_view text);

}  // namespace emulator
