#include "Tree.h"

#include "RandomDraw.h"

namespace {
TreeVoice::Sequence ascendingSequence() {
    return {0, 1, 2, 3, 4, 5, 6, 7};
}

TreeVoice::Sequence drawSequence(float excitement) {
    // Two draws per step, in this order: the degree, then the rest test.
    TreeVoice::Sequence sequence;
    for (int& step : sequence) {
        step = randomInt() % 8;
        if (randomDraw() > static_cast<double>(excitement) + 0.3) {
            step = TreeVoice::kRest;
        }
    }
    return sequence;
}
}  // namespace

Tree::Tree() : Tree(ofVec3f(0, 0, 0), ascendingSequence()) {}

Tree::Tree(ofVec3f location, float excitement) : Tree(location, drawSequence(excitement)) {}

Tree::Tree(ofVec3f location, const TreeVoice::Sequence& sequence)
    : nodePosition(location), voice(sequence) {
    nodes.push_back(BranchNode{});
    walk_.push_back(WalkStep{0, 0});  // a fresh root is a leaf
}

size_t Tree::branchStorageBytes() const {
    return nodes.capacityBytes() + treeMesh.capacityBytes() + branchRecord.capacityBytes() +
           walk_.capacityBytes() + spareWalk_.capacityBytes();
}
