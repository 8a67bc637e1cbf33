// A node of a tree's branch structure, an event of its growth walk, and where growth puts a
// branch that does not spread.
#pragma once

#include <cstdint>

#include "ofVec3f.h"

// Its position is the centre of its sphere (the root's, the tree's).
struct BranchNode {
    static constexpr uint32_t kNone = UINT32_MAX;
    ofVec3f rotation;         // degrees, drawn when the node sprouts from a leaf; never applied
    uint32_t parent = kNone;  // children follow their parent, in the order they were added
};

// One event of a tree's next growth step, in the order the step meets them: a leaf sprouts,
// or an inner node, its children done, may add a branch. Keeping the order as a list makes
// the step one pass over memory instead of a walk through the whole tree.
struct WalkStep {
    static constexpr uint32_t kInner = 1u << 31;
    uint32_t node;
    uint32_t depthAndKind;
    uint32_t depth() const { return depthAndKind & ~kInner; }
    bool inner() const { return (depthAndKind & kInner) != 0; }
};

// A branch that does not spread grows one unit straight above its parent. The garden file
// leaves such a branch's centre out and asks this again when it is read.
inline ofVec3f straightAbove(const ofVec3f& parent) {
    return ofVec3f(parent.x, parent.y + 1, parent.z);
}
