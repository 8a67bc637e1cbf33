// How many events one station may add to the shared garden: at most kPerSecond in each second
// of the stream's own clock (the milliseconds of the entries' positions), so every station,
// reading the same entries, takes and skips the same ones. Kept in the snapshot so a station
// that joins late goes on counting where the others are.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "StreamId.h"

class StationRateLimit {
public:
    static constexpr uint32_t kPerSecond = 20;
    // Stations counted at once; a new one beyond it is refused until a second has passed.
    static constexpr size_t kMaxStations = 256;

    // True when `station`'s event at `at` is within its limit (and counts it).
    bool admit(const std::string& station, const StreamId& at);

    // "station second count" lines, and back (false, and no change, for bad text).
    std::string text() const;
    bool restore(const std::string& text);

private:
    struct Window {
        uint64_t second = 0;
        uint32_t count = 0;
    };
    std::map<std::string, Window> stations_;
};
