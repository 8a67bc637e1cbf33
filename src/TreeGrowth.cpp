// One growth step: every leaf sprouts one or two branches, deep inner nodes may add one.
#include <vector>

#include "RandomDraw.h"
#include "Tree.h"
#include "ofGrowth.h"

namespace {
constexpr int kInnerBranchMinDepth = 10;  // inner nodes deeper than this may add a branch
}  // namespace

struct Tree::GrowthContext {
    float valence, excitement, engagement;
};

void Tree::newBranches(float valence, float excitement, float engagement, int depth,
                       Tree* /*root*/) {
    // Branch nodes are not Trees of their own, so only roots grow and every branch, record
    // entry and sum goes to this tree: a `root` other than this one would change nothing.
    GrowthContext step{valence, excitement, engagement};

    // Depth-first without recursion: deep trees must not exhaust the stack. Each frame
    // remembers which child to visit next; children added during this step are not visited.
    struct Frame {
        uint32_t node;
        int depth;
        uint32_t next;
    };
    if (full()) {
        return;
    }
    std::vector<Frame> stack;
    if (nodes[0].firstChild == BranchNode::kNone) {
        sproutFromLeaf(step, 0, depth);
        return;
    }
    stack.push_back({0, depth, nodes[0].firstChild});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == BranchNode::kNone) {
            Frame done = top;
            stack.pop_back();
            if (!addInnerBranch(step, done.node, done.depth)) {
                return;
            }
            continue;
        }
        uint32_t child = top.next;
        top.next = nodes[child].nextSibling;
        int childDepth = top.depth + 1;
        if (nodes[child].firstChild == BranchNode::kNone) {
            if (!sproutFromLeaf(step, child, childDepth)) {
                return;
            }
        } else {
            stack.push_back({child, childDepth, nodes[child].firstChild});
        }
    }
}

bool Tree::sproutFromLeaf(GrowthContext& step, uint32_t node, int depth) {
    double forkThreshold = static_cast<double>(1.0f - step.excitement);
    int count = randomDraw() > forkThreshold ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        if (full()) {
            return false;
        }
        ofVec3f p = placeChild(node, depth, step.engagement);
        ofVec3f angles;
        angles.x = static_cast<float>(randomInt() * 180.0 / kRandomMax);
        angles.y = static_cast<float>(randomInt() * 180.0 / kRandomMax);
        angles.z = static_cast<float>(randomInt() * 180.0 / kRandomMax);
        uint32_t child = addNode(node, p, angles,
                                 sphereColor(step.valence, step.excitement, step.engagement, 200));
        ofPushBackCompact(branchRecord, child);
        // The record already counts the new branch; height and sums follow after.
        updateSoundAttributes(step.valence);
        if (p.y > getMaxHeight()) {
            setMaxHeight(p.y);
        }
        valenceSum += step.valence;
        excitementSum += step.excitement;
    }
    return true;
}

bool Tree::addInnerBranch(GrowthContext& step, uint32_t node, int depth) {
    // The draw is made for every inner node, whatever its depth.
    double u = randomDraw();
    if (!(u > static_cast<double>(step.engagement) && depth > kInnerBranchMinDepth)) {
        return true;
    }
    if (full()) {
        return false;
    }
    ofVec3f p = placeChild(node, depth, step.engagement);
    addNode(node, p, ofVec3f(), sphereColor(step.valence, step.excitement, step.engagement, 255));
    valenceSum += step.valence;
    excitementSum += step.excitement;
    updateSoundAttributes(step.valence);
    return true;
}

uint32_t Tree::addNode(uint32_t parent, const ofVec3f& position, const ofVec3f& angles,
                       const ofColor& color) {
    auto index = static_cast<uint32_t>(nodes.size());
    BranchNode child;
    child.rotation = angles;
    ofPushBackCompact(nodes, child);
    treeMesh.append(position, color);
    BranchNode& p = nodes[parent];
    if (p.lastChild == BranchNode::kNone) {
        p.firstChild = index;
    } else {
        nodes[p.lastChild].nextSibling = index;
    }
    p.lastChild = index;
    return index;
}

ofVec3f Tree::placeChild(uint32_t parent, int depth, float engagement) const {
    ofVec3f from = getNodePosition(parent);
    double spreadDepth = 10.0 + (randomInt() * 5.0 / kRandomMax - 5.0);
    if (!(static_cast<double>(depth) > spreadDepth)) {
        return ofVec3f(from.x, from.y + 1, from.z);
    }
    // Low engagement spreads wide and low, high engagement tall and narrow.
    double sideFactor = 0.7 + static_cast<double>((1 - engagement) * 2);
    double upFactor = 0.7 + static_cast<double>(engagement * 2);
    ofVec3f p;
    float tx = static_cast<float>(randomInt() * 2.0 / kRandomMax - 1.0);
    p.x = static_cast<float>(from.x + static_cast<double>(tx * 8) * sideFactor);
    float ty = static_cast<float>(randomInt() / kRandomMax * 5.0);
    p.y = static_cast<float>(from.y + static_cast<double>(ty) * upFactor);
    float tz = static_cast<float>(randomInt() * 2.0 / kRandomMax);
    p.z = static_cast<float>(from.z + static_cast<double>((tz - 1) * 8) * sideFactor);
    return p;
}

ofColor Tree::sphereColor(float valence, float excitement, float engagement, int alpha) {
    ofVec3f c = computeColor(valence, excitement, engagement);
    return ofColor::fromFloats(c.x * 255, c.y * 255, c.z * 255, static_cast<float>(alpha));
}
