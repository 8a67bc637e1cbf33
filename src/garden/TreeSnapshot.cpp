// A tree to plain values and back: saving a garden and opening it again.
#include <utility>
#include <vector>

#include "GardenSnapshot.h"
#include "Tree.h"

namespace {
// The walk a tree grown step by step would have: every node once, children (in the order they
// were added) before their parent, leaves as leaf events.
void buildWalk(const BranchNode* nodes, uint32_t count, ofGrowArray<WalkStep>& walk) {
    // Each step turns a leaf into its new leaves followed by itself as an inner node, and
    // puts an inner node's extra branch just before it: the walk is the tree in post-order,
    // children by index. Children are gathered per parent first (ascending by construction).
    std::vector<uint32_t> firstChild(count + 1, 0);
    for (uint32_t i = 1; i < count; ++i) {
        ++firstChild[nodes[i].parent + 1];
    }
    for (uint32_t i = 0; i < count; ++i) {
        firstChild[i + 1] += firstChild[i];
    }
    std::vector<uint32_t> children(count > 0 ? count - 1 : 0);
    std::vector<uint32_t> filled(firstChild.begin(), firstChild.end() - 1);
    for (uint32_t i = 1; i < count; ++i) {
        children[filled[nodes[i].parent]++] = i;
    }

    walk.clear();
    walk.reserve(count);
    struct Visit {
        uint32_t node;
        uint32_t nextChild;  // index into children
    };
    std::vector<Visit> stack;
    stack.push_back(Visit{0, firstChild[0]});
    while (!stack.empty()) {
        Visit& top = stack.back();
        const uint32_t end = firstChild[top.node + 1];
        if (top.nextChild < end) {
            const uint32_t child = children[top.nextChild++];
            stack.push_back(Visit{child, firstChild[child]});
            continue;
        }
        const auto depth = static_cast<uint32_t>(stack.size() - 1);
        const bool leaf = firstChild[top.node] == end;
        walk.push_back(WalkStep{top.node, leaf ? depth : depth | WalkStep::kInner});
        stack.pop_back();
    }
}
}  // namespace

Tree::Tree(const TreeSnapshot& snapshot) : Tree(TreeSnapshot(snapshot)) {}

Tree::Tree(TreeSnapshot&& snapshot)
    : valenceSum(snapshot.valenceSum),
      excitementSum(snapshot.excitementSum),
      nodePosition(snapshot.position),
      rotation(snapshot.rotation),
      maxHeight(snapshot.maxHeight),
      voice(snapshot.sequence) {
    nodes = snapshot.nodes.take();
    treeMesh.assign(snapshot.spheres.take());
    branchRecord = snapshot.branchRecord.take();
    voice.setSoundParams(SoundParams::unpack(snapshot.soundParams));
    if (!full()) {
        if (snapshot.walk.size() == nodes.size()) {
            walk_ = snapshot.walk.take();  // worked out ahead, on another thread
        } else {
            rebuildWalk();
        }
    }
}

TreeSnapshot Tree::snapshot() const {
    TreeSnapshot s;
    s.position = nodePosition;
    s.rotation = rotation;
    s.maxHeight = maxHeight;
    s.valenceSum = valenceSum;
    s.excitementSum = excitementSum;
    s.sequence = voice.getNoteSequence();
    s.soundParams = voice.getSoundParams().pack();
    // Growth only appends to these arrays: what the snapshot shares stays as it is.
    s.nodes = SnapshotValues<BranchNode>(nodes.share(), nodes.size());
    s.spheres = SnapshotValues<ofSphereInstance>(treeMesh.share(), treeMesh.size());
    s.branchRecord = SnapshotValues<uint32_t>(branchRecord.share(), branchRecord.size());
    return s;
}

void Tree::rebuildWalk() {
    walk_.clear();
    buildWalk(nodes.data(), static_cast<uint32_t>(nodes.size()), walk_);
}

void Tree::prepareWalk(TreeSnapshot& snapshot) {
    if (snapshot.nodes.size() > kMaxBranches) {
        return;  // a full tree grows no more
    }
    ofGrowArray<WalkStep> walk;
    buildWalk(snapshot.nodes.data(), static_cast<uint32_t>(snapshot.nodes.size()), walk);
    snapshot.walk.adopt(std::move(walk));
}
