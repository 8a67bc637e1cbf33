// A node of a tree's branch structure.
#pragma once

#include <cstdint>

#include "ofVec3f.h"

// Its position is the centre of its sphere (the root's, the tree's).
struct BranchNode {
    static constexpr uint32_t kNone = UINT32_MAX;
    ofVec3f rotation;         // degrees, drawn when the node sprouts from a leaf; never applied
    uint32_t parent = kNone;  // children follow their parent, in the order they were added
};
