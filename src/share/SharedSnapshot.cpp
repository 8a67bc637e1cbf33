// The shared garden's snapshot as Redis hash fields, and back.
#include "SharedSnapshot.h"

#include "GardenFile.h"

// Converts the shared garden between its in-memory form and the fields stored in Redis. Encoding
// writes the garden's bytes, the position and the tree names as text, each name followed by a
// space. Decoding checks the position first, then the names against it, then the garden, whose
// tree count must match the names. The rate counts pass through as text unchecked in both
// directions; StationRateLimit::restore() judges them when the snapshot is adopted.
void neutralizeStationState(GardenSnapshot& garden) {
    garden.camera.position = ofVec3f(0, 10, 50);
    garden.camera.xAxis = ofVec3f(1, 0, 0);
    garden.camera.yAxis = ofVec3f(0, 1, 0);
    garden.camera.zAxis = ofVec3f(0, 0, 1);
    garden.excitement = 0;
    garden.engagement = 0;
    garden.valence = 0;
}

bool encodeSharedSnapshot(const SharedSnapshot& snapshot, SnapshotFields& fields,
                          std::string& error) {
    if (snapshot.treeIds.size() != snapshot.garden.trees.size()) {
        error = "one tree name per tree is needed";
        return false;
    }
    if (!garden_file::encode(snapshot.garden, fields.garden, error)) {
        return false;
    }
    fields.position = snapshot.position.text();
    fields.trees.clear();
    for (const StreamId& id : snapshot.treeIds) {
        fields.trees += id.text();
        fields.trees += ' ';
    }
    fields.limits = snapshot.limits;
    return true;
}

bool decodeSharedSnapshot(const SnapshotFields& fields, SharedSnapshot& snapshot,
                          std::string& error) {
    snapshot = SharedSnapshot{};
    const auto position = parseStreamId(fields.position);
    if (!position) {
        error = "the snapshot's position is not a stream position";
        return false;
    }
    snapshot.position = *position;
    // A name takes at most 42 characters: 20 digits, a dash, 20 digits and a space.
    if (fields.trees.size() > garden_file::kMaxTrees * 42) {
        error = "the snapshot's tree names are too long";
        return false;
    }
    size_t start = 0;
    // "5-0 7-1 " is 8 long: the names start at 0 and 4, then start becomes 8 and the loop ends, so
    // the closing space makes no empty name. A doubled space does, and is refused.
    while (start < fields.trees.size()) {
        size_t end = fields.trees.find(' ', start);
        if (end == std::string::npos) {
            end = fields.trees.size();
        }
        const auto id = parseStreamId(std::string_view(fields.trees).substr(start, end - start));
        // Strictly ascending, so duplicates are refused too and findTree() can search by halves. A
        // name equal to the position is allowed: the last entry covered may be a planting.
        if (!id || id->isStart() || *position < *id ||
            (!snapshot.treeIds.empty() && !(snapshot.treeIds.back() < *id))) {
            error = "the snapshot's tree names are not ascending positions before its own";
            return false;
        }
        snapshot.treeIds.push_back(*id);
        start = end + 1;
    }
    if (!garden_file::decode(fields.garden.data(), fields.garden.size(), snapshot.garden, error)) {
        error = "the snapshot's garden: " + error;
        return false;
    }
    if (snapshot.garden.trees.size() != snapshot.treeIds.size()) {
        error = "the snapshot names a different number of trees than it holds";
        return false;
    }
    snapshot.limits = fields.limits;
    return true;
}
