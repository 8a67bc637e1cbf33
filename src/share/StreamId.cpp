// Stream positions as text and back.
#include "StreamId.h"

#include <charconv>

namespace {
// Writes stream positions as text and parses them strictly, refusing signs, spaces and empty
// parts.
std::optional<uint64_t> parseDigits(std::string_view text) {
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    uint64_t value = 0;
    // Twenty digits can still exceed 64 bits: 18446744073709551615 fits, and one more is reported
    // as out of range.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}
}  // namespace

std::string StreamId::text() const {
    return std::to_string(ms) + "-" + std::to_string(seq);
}

std::optional<StreamId> parseStreamId(std::string_view text) {
    // Split at the first dash; in "5-3-1" the second part is "3-1", which parseDigits() refuses.
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto ms = parseDigits(text.substr(0, dash));
    const auto seq = parseDigits(text.substr(dash + 1));
    if (!ms || !seq) {
        return std::nullopt;
    }
    return StreamId{*ms, *seq};
}
