// Applies the shared stream's entries to a garden, in stream order, the same way on every
// station: each entry decoded and checked, counted against its station's rate, and applied
// with the garden's random stream seeded from the entry's position, so the draws of a step
// do not hang on what this station did before. Trees are named by the position of the entry
// that planted them. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ShareEvent.h"
#include "SharedSnapshot.h"
#include "StationRateLimit.h"
#include "StreamId.h"

class testApp;

class SharedGardenApplier {
public:
    enum class Outcome {
        applied,      // planted, grown (or the growth draw failed), removed
        alreadyHere,  // at or before the position reached: taken before
        bad,          // not a valid event
        overLimit,    // its station is over its rate
        noSuchTree,   // grow or remove of a tree that is not (or no longer) there
        gardenFull,   // a planting beyond the garden's tree limit
    };
    struct Counts {
        uint64_t applied = 0, bad = 0, overLimit = 0, noSuchTree = 0, gardenFull = 0;
    };

    explicit SharedGardenApplier(testApp& app);
    // Seeds the garden's stream as every station does before its first event; call on the
    // empty garden at start.
    void start();

    Outcome apply(const StreamId& id, const StreamFields& fields, bool entryTooLarge);

    // The garden as every station would have it at position(): this station's camera and
    // scores neutralized. Its arrays are shared, not copied.
    SharedSnapshot snapshot() const;
    // Replaces the garden with the snapshot's (taking over its arrays); false (no change)
    // when its rate counts are not valid.
    bool adopt(SharedSnapshot& snapshot);

    const StreamId& position() const { return position_; }
    const std::vector<StreamId>& treeIds() const { return treeIds_; }
    // The name of trees[index] (the garden's list, which only this applier changes).
    const StreamId& treeId(size_t index) const { return treeIds_[index]; }
    const Counts& counts() const { return counts_; }
    // The reason the last bad entry was refused.
    const std::string& lastError() const { return lastError_; }

private:
    // Index in the garden's list of the tree named `id`, or -1.
    long findTree(const StreamId& id) const;

    testApp& app_;
    std::vector<StreamId> treeIds_;
    StreamId position_;
    StationRateLimit limits_;
    Counts counts_;
    std::string lastError_;
};

// The seed of the garden's stream for the entry at `id`.
uint32_t seedForEntry(const StreamId& id);
