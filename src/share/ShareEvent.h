// One change to the shared garden as it travels in the stream: plant at a ground point, grow
// a tree or remove it, by which station and with its visitor's scores. Encoded as a stream
// entry's field/value pairs; decoded from untrusted entries with every field bounded and
// checked, so every station accepts or skips the same entry alike. No I/O here.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "StreamId.h"

namespace share_event {

constexpr const char* kVersion = "1";
// Bounds on an entry before any field is looked at.
constexpr size_t kMaxFields = 12;
constexpr size_t kMaxNameBytes = 8;
constexpr size_t kMaxValueBytes = 48;
constexpr size_t kMaxStationBytes = 32;
// The ground a tree may be planted on, and how far off its plane a point may lie.
constexpr float kGroundHalfWidth = 5000;
constexpr float kGroundHalfDepth = 2500;
constexpr float kGroundSlack = 1;

}  // namespace share_event

using StreamFields = std::vector<std::pair<std::string, std::string>>;

struct ShareEvent {
    enum class Kind { plant, grow, remove };
    Kind kind = Kind::plant;
    std::string station;        // 1 to 32 of A-Z a-z 0-9 . _ -
    float x = 0, y = 0, z = 0;  // plant: the ground point
    StreamId tree;              // grow, remove: the planting's position names the tree
    float excitement = 0, engagement = 0, valence = 0;  // plant, grow: each 0 to 1
};

// The entry's fields, floats written so that they read back bit for bit.
StreamFields encodeShareEvent(const ShareEvent& event);

// False with `error` (one short phrase) when the entry is not a valid event: a field missing,
// repeated, unknown, too long or out of range, or the entry too large. `entryTooLarge` is set
// by whoever read the entry and cut it short.
bool decodeShareEvent(const StreamFields& fields, bool entryTooLarge, ShareEvent& event,
                      std::string& error);

// A station's name as it may appear in an event.
bool validStationName(const std::string& name);
