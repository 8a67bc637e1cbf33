/*
 * Builds a tree as a lone root node with an eight-step note sequence, and answers where its nodes
 * are, how they link and how much memory they hold.
 */
#include "Tree.h"

#include <iostream>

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
        // At excitement 0.2 a draw above 0.5 makes a rest, about half the steps; at 0.75 the limit
        // passes 1 and no step rests.
        if (randomDraw() > static_cast<double>(excitement) + 0.3) {
            step = TreeVoice::kRest;
        }
    }
    return sequence;
}
}  // namespace

Tree::Tree()
    : nodePosition(0, 0, 0), nodes(1), diagnostics_(&std::cout), voice(ascendingSequence()) {}

Tree::Tree(ofVec3f location, float excitement)
    : nodePosition(location), nodes(1), diagnostics_(&std::cout), voice(drawSequence(excitement)) {}

ofVec3f Tree::getNodePosition(uint32_t index) const {
    // The root has no mesh entry, so node 3 is found at treeMesh[2].
    return index == 0 ? nodePosition : treeMesh[index - 1].centre;
}

std::vector<uint32_t> Tree::getChildren(uint32_t index) const {
    std::vector<uint32_t> children;
    for (uint32_t c = nodes[index].firstChild; c != BranchNode::kNone; c = nodes[c].nextSibling) {
        children.push_back(c);
    }
    return children;
}

size_t Tree::branchStorageBytes() const {
    return nodes.capacity() * sizeof(BranchNode) + treeMesh.capacityBytes() +
           branchRecord.capacity() * sizeof(uint32_t);
}
