// The shared garden at one stream position, as kept in Redis beside the stream: the garden
// file's bytes (camera and scores set to the same neutral values on every station), the name
// of every tree in order, the position it covers and the stations' rate counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GardenSnapshot.h"
#include "StreamId.h"

struct SharedSnapshot {
    GardenSnapshot garden;
    std::vector<StreamId> treeIds;  // one per tree, in the garden's order
    StreamId position;
    std::string limits;  // StationRateLimit::text()
};

// What every station writes in place of its own camera and scores.
void neutralizeStationState(GardenSnapshot& garden);

// The snapshot's Redis hash fields: "garden", "position", "trees", "limits".
struct SnapshotFields {
    std::vector<uint8_t> garden;
    std::string position;
    std::string trees;
    std::string limits;
};
bool encodeSharedSnapshot(const SharedSnapshot& snapshot, SnapshotFields& fields,
                          std::string& error);
// Untrusted fields: false with `error` unless all of them are present, well formed and agree
// (one name per tree, names ascending and before the position).
bool decodeSharedSnapshot(const SnapshotFields& fields, SharedSnapshot& snapshot,
                          std::string& error);
