// A node's children found by a scan of the whole tree: slow, and plain enough to check
// the growth's structure against.
#pragma once

#include <cstdint>
#include <vector>

#include "Tree.h"

// The children of node `index`, in the order they were added.
inline std::vector<uint32_t> childrenOf(const Tree& tree, uint32_t index) {
    std::vector<uint32_t> children;
    for (uint32_t c = index + 1; c < tree.getNumNodes(); ++c) {
        if (tree.getNode(c).parent == index) {
            children.push_back(c);
        }
    }
    return children;
}
