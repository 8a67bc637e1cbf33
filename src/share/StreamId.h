// A position in a Redis stream, "<milliseconds>-<sequence>": the total order every station
// applies the shared garden's events in, and the name of the tree a planting makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct StreamId {
    uint64_t ms = 0;
    uint64_t seq = 0;

    std::string text() const;
    // "0-0", the position before the first event.
    bool isStart() const { return ms == 0 && seq == 0; }

    friend bool operator==(const StreamId& a, const StreamId& b) {
        return a.ms == b.ms && a.seq == b.seq;
    }
    friend bool operator!=(const StreamId& a, const StreamId& b) { return !(a == b); }
    friend bool operator<(const StreamId& a, const StreamId& b) {
        return a.ms != b.ms ? a.ms < b.ms : a.seq < b.seq;
    }
    friend bool operator<=(const StreamId& a, const StreamId& b) { return !(b < a); }
};

// Only "<digits>-<digits>", each part at most 20 digits and within 64 bits.
std::optional<StreamId> parseStreamId(std::string_view text);
