// A garden as plain values: everything needed to bring it back exactly as it was, taken on
// the main thread and handed to the file writer, or read from a file to rebuild the garden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BranchNode.h"
#include "SnapshotValues.h"
#include "TreeVoice.h"
#include "ofRandom.h"
#include "ofSphereInstances.h"
#include "ofVec3f.h"

struct TreeSnapshot {
    ofVec3f position;
    ofVec3f rotation;
    float maxHeight = 0;
    float valenceSum = 0;
    float excitementSum = 0;
    TreeVoice::Sequence sequence{};
    uint64_t soundParams = 0;  // SoundParams::pack()
    // nodes[0] is the root; node i > 0 has its sphere at spheres[i - 1]. A parent always
    // comes before its children. Taken from a tree, they share its arrays.
    SnapshotValues<BranchNode> nodes;
    SnapshotValues<ofSphereInstance> spheres;
    SnapshotValues<uint32_t> branchRecord;  // nodes sprouted from leaves, ascending
    // The growth walk of the tree rebuilt from it, when worked out ahead (Tree::prepareWalk);
    // empty: the tree works it out itself.
    SnapshotValues<WalkStep> walk;
};

struct CameraSnapshot {
    ofVec3f position;
    ofVec3f xAxis, yAxis, zAxis;
};

struct GardenSnapshot {
    CameraSnapshot camera;
    float excitement = 0;
    float engagement = 0;
    float valence = 0;
    ofRandomStream::State random{};
    std::vector<TreeSnapshot> trees;

    size_t branchCount() const {
        size_t count = 0;
        for (const TreeSnapshot& tree : trees) {
            count += tree.nodes.empty() ? 0 : tree.nodes.size() - 1;
        }
        return count;
    }
};
