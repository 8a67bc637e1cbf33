// The per-station limit on shared events, counted on the stream's clock.
#include "StationRateLimit.h"

#include <sstream>

#include "ShareEvent.h"

// Counts each station's events in the current second of the stream. At 12999 ms an event falls in
// second 12, and one at 13000 ms opens a new window with its count at 0; the 21st event in one
// window is refused. text() and restore() carry the windows through a snapshot.
bool StationRateLimit::admit(const std::string& station, const StreamId& at) {
    const uint64_t second = at.ms / 1000;
    auto found = stations_.find(station);
    if (found == stations_.end()) {
        if (stations_.size() >= kMaxStations) {
            // Only a full table is swept, dropping stations last counted in an earlier second;
            // their windows would start afresh anyway.
            for (auto it = stations_.begin(); it != stations_.end();) {
                it = it->second.second < second ? stations_.erase(it) : std::next(it);
            }
            if (stations_.size() >= kMaxStations) {
                return false;
            }
        }
        found = stations_.emplace(station, Window{}).first;
    }
    Window& window = found->second;
    if (window.second != second) {
        window = Window{second, 0};
    }
    if (window.count >= kPerSecond) {
        return false;
    }
    ++window.count;
    return true;
}

std::string StationRateLimit::text() const {
    std::ostringstream out;
    for (const auto& [station, window] : stations_) {
        out << station << ' ' << window.second << ' ' << window.count << '\n';
    }
    return out.str();
}

bool StationRateLimit::restore(const std::string& text) {
    std::map<std::string, Window> stations;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string station;
        Window window;
        std::string rest;
        // Trailing words, counts above the limit and repeated stations each refuse the whole text,
        // and stations_ is replaced only after the last line has passed.
        if (!(fields >> station >> window.second >> window.count) || (fields >> rest) ||
            !validStationName(station) || window.count > kPerSecond ||
            stations.size() >= kMaxStations || !stations.emplace(station, window).second) {
            return false;
        }
    }
    stations_ = std::move(stations);
    return true;
}
