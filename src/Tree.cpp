#include "Tree.h"

#include "PitchTable.h"
#include "RandomDraw.h"

Tree::Tree() : nodePosition(0, 0, 0), nodes(1) {
    for (int i = 0; i < kSequenceLength; ++i) {
        noteSequence[i] = i;
    }
}

Tree::Tree(ofVec3f location, float excitement) : nodePosition(location), nodes(1) {
    // Two draws per step, in this order: the degree, then the rest test.
    for (int i = 0; i < kSequenceLength; ++i) {
        noteSequence[i] = randomInt() % 8;
        if (randomDraw() > static_cast<double>(excitement) + 0.3) {
            noteSequence[i] = kRest;
        }
    }
}

ofVec3f Tree::getNodePosition(uint32_t index) const {
    return index == 0 ? nodePosition : treeMesh[index - 1].centre;
}

std::vector<uint32_t> Tree::getChildren(uint32_t index) const {
    std::vector<uint32_t> children;
    for (uint32_t c = nodes[index].firstChild; c != BranchNode::kNone; c = nodes[c].nextSibling) {
        children.push_back(c);
    }
    return children;
}

SoundParams Tree::getSoundParams() const {
    return SoundParams::unpack(soundParams.load(std::memory_order_acquire));
}

const int* Tree::getCurrentPitches() const {
    SoundParams p = getSoundParams();
    return pitch::kTable[p.scale][p.row];
}

size_t Tree::branchStorageBytes() const {
    return nodes.capacity() * sizeof(BranchNode) + treeMesh.capacityBytes() +
           branchRecord.capacity() * sizeof(uint32_t);
}
