// One growth step: every leaf sprouts one or two branches, deep inner nodes may add one.
#include "RandomDraw.h"
#include "Tree.h"

namespace {
constexpr int kInnerBranchMinDepth = 10;  // inner nodes deeper than this may add a branch
}  // namespace

struct Tree::GrowthContext {
    float valence, excitement, engagement;
    // High moods give one colour without drawing: worked out once for the whole step.
    bool colorFixed = false;
    ofColor fixedColor;
    bool grew = false;
    SoundShape last{};  // the shape when the last branch was printed
};

void Tree::newBranches(float valence, float excitement, float engagement, int depth,
                       Tree* /*root*/) {
    // Branch nodes are not Trees of their own, so only roots grow and every branch, record
    // entry and sum goes to this tree: a `root` other than this one would change nothing.
    if (full()) {
        return;
    }
    GrowthContext step{valence, excitement, engagement, false, ofColor(), false, {}};
    if (!colorTakesDraws(valence)) {
        step.fixedColor = sphereColor(step, 255);
        step.colorFixed = true;
    }

    // The walk lists the step's events in depth-first order: each node's children (as they
    // were when the step began) before the node's own inner-node test. While taking them in
    // turn, the next step's list is written: a sprouted leaf becomes its new leaves followed
    // by itself as an inner node, and an inner node's extra branch comes just before it.
    ofGrowArray<WalkStep> next;
    next.swap(spareWalk_);
    next.clear();
    next.reserve(walk_.size() + walk_.size() / 2);
    constexpr size_t kLookAhead = 16;
    for (size_t i = 0; i < walk_.size(); ++i) {
        const WalkStep& event = walk_[i];
        if (i + kLookAhead < walk_.size() && walk_[i + kLookAhead].node > 0) {
            __builtin_prefetch(&treeMesh[walk_[i + kLookAhead].node - 1]);
        }
        const int nodeDepth = depth + static_cast<int>(event.depth());
        const auto firstNew = static_cast<uint32_t>(nodes.size());
        const bool roomLeft = event.inner() ? addInnerBranch(step, event.node, nodeDepth)
                                            : sproutFromLeaf(step, event.node, nodeDepth);
        if (!roomLeft) {
            // The tree is full: it never grows again, so its walk is not needed.
            finishStep(step);
            return;
        }
        for (uint32_t child = firstNew; child < nodes.size(); ++child) {
            next.push_back(WalkStep{child, event.depth() + 1});
        }
        next.push_back(WalkStep{event.node, event.depth() | WalkStep::kInner});
    }
    walk_.swap(next);
    spareWalk_.swap(next);  // kept for the next step: no fresh pages to fault in
    finishStep(step);
}

void Tree::finishStep(const GrowthContext& step) {
    if (step.grew) {
        voice.setSoundParams(step.last.soundParams());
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
        uint32_t child = addNode(node, p, angles, sphereColor(step, 200));
        branchRecord.push_back(child);
        // The record already counts the new branch; height and sums follow after.
        printBranchLines(step.last);
        step.grew = true;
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
    addNode(node, p, ofVec3f(), sphereColor(step, 255));
    valenceSum += step.valence;
    excitementSum += step.excitement;
    printBranchLines(step.last);
    step.grew = true;
    return true;
}

uint32_t Tree::addNode(uint32_t parent, const ofVec3f& position, const ofVec3f& angles,
                       const ofColor& color) {
    auto index = static_cast<uint32_t>(nodes.size());
    nodes.push_back(BranchNode{angles, parent});
    treeMesh.append(position, color);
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

ofColor Tree::sphereColor(const GrowthContext& step, int alpha) {
    if (step.colorFixed) {
        ofColor c = step.fixedColor;
        c.a = static_cast<unsigned char>(alpha);
        return c;
    }
    ofVec3f c = computeColor(step.valence, step.excitement, step.engagement);
    return ofColor::fromFloats(c.x * 255, c.y * 255, c.z * 255, static_cast<float>(alpha));
}
