// The growth step against a plain recursive model of the growth rules, one object per node:
// the same nodes in the same places and colours, the same lines, the same draws consumed.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleLines.h"
#include "RandomDraw.h"
#include "Tree.h"
#include "TreeChildren.h"
#include "TreeTestAccess.h"
#include "ofSoundStream.h"

namespace {
struct ModelNode {
    ofVec3f position;
    ofVec3f rotation;
    uint32_t rgba = 0;
    std::vector<ModelNode*> children;
};

// The rules written the simple way: recursion, a node object per branch.
class ModelTree {
public:
    explicit ModelTree(ofVec3f at) {
        nodes_.push_back(std::make_unique<ModelNode>());
        root()->position = at;
    }

    // A full tree (more nodes than the limit) stops at once and never grows again.
    void grow(float valence, float excitement, float engagement, ConsoleLines& lines) {
        step_ = {valence, excitement, engagement, &lines};
        if (!full()) {
            visit(*root(), 0);
        }
    }
    void limitBranches(size_t limit) { limit_ = limit; }

    ModelNode* root() { return nodes_[0].get(); }
    const std::vector<std::unique_ptr<ModelNode>>& nodes() const { return nodes_; }
    int branches = 0;
    float maxHeight = 0, valenceSum = 0, excitementSum = 0;
    SoundParams soundParams;  // as the last branch left them

private:
    struct Step {
        float valence, excitement, engagement;
        ConsoleLines* lines;
    };

    bool full() const { return nodes_.size() > limit_; }

    // Returns false once the tree is full, which ends the step.
    bool visit(ModelNode& node, int depth) {
        if (node.children.empty()) {
            const int count = randomDraw() > static_cast<double>(1.0f - step_.excitement) ? 2 : 1;
            for (int i = 0; i < count; ++i) {
                if (full()) {
                    return false;
                }
                add(node, place(node.position, depth), 200, true);
            }
            return true;
        }
        const size_t before = node.children.size();
        for (size_t i = 0; i < before; ++i) {
            if (!visit(*node.children[i], depth + 1)) {
                return false;
            }
        }
        if (randomDraw() > static_cast<double>(step_.engagement) && depth > 10) {
            if (full()) {
                return false;
            }
            add(node, place(node.position, depth), 255, false);
        }
        return true;
    }

    void add(ModelNode& parent, ofVec3f p, int alpha, bool fromLeaf) {
        auto child = std::make_unique<ModelNode>();
        child->position = p;
        if (fromLeaf) {
            for (int axis = 0; axis < 3; ++axis) {
                child->rotation[axis] = static_cast<float>(randomInt() * 180.0 / kRandomMax);
            }
        }
        Tree colours;  // computeColor draws as growth would
        ofVec3f c = colours.computeColor(step_.valence, step_.excitement, step_.engagement);
        child->rgba =
            ofColor::fromFloats(c.x * 255, c.y * 255, c.z * 255, static_cast<float>(alpha))
                .packed();
        parent.children.push_back(child.get());
        nodes_.push_back(std::move(child));
        if (fromLeaf) {
            ++branches;
            printLines();
            if (p.y > maxHeight) {
                maxHeight = p.y;
            }
        }
        valenceSum += step_.valence;
        excitementSum += step_.excitement;
        if (!fromLeaf) {
            printLines();
        }
    }

    ofVec3f place(ofVec3f from, int depth) const {
        const double spreadDepth = 10.0 + (randomInt() * 5.0 / kRandomMax - 5.0);
        if (!(static_cast<double>(depth) > spreadDepth)) {
            return ofVec3f(from.x, from.y + 1, from.z);
        }
        const float g = step_.engagement;
        const double side = 0.7 + static_cast<double>((1 - g) * 2);
        const double up = 0.7 + static_cast<double>(g * 2);
        ofVec3f p;
        float tx = static_cast<float>(randomInt() * 2.0 / kRandomMax - 1.0);
        p.x = static_cast<float>(from.x + static_cast<double>(tx * 8) * side);
        float ty = static_cast<float>(randomInt() / kRandomMax * 5.0);
        p.y = static_cast<float>(from.y + static_cast<double>(ty) * up);
        float tz = static_cast<float>(randomInt() * 2.0 / kRandomMax);
        p.z = static_cast<float>(from.z + static_cast<double>((tz - 1) * 8) * side);
        return p;
    }

    // What updateSoundAttributes prints for the record as it stands.
    void printLines() {
        Tree shadow;
        shadow.setDiagnostics(step_.lines);
        TreeTestAccess::setRecord(shadow, branches, maxHeight, valenceSum, excitementSum);
        shadow.updateSoundAttributes(step_.valence);
        soundParams = shadow.getVoice().getSoundParams();
    }

    std::vector<std::unique_ptr<ModelNode>> nodes_;
    Step step_{};
    size_t limit_ = SIZE_MAX;
};

class GrowthModel : public ::testing::Test {
protected:
    void SetUp() override { stk::Stk::setSampleRate(ofSoundStreamSampleRate); }
};
}  // namespace

TEST_F(GrowthModel, StepsMatchTheRecursiveModelNodeForNode) {
    struct Case {
        unsigned seed;
        int steps;
        float valence, excitement, engagement;
        size_t limit;  // most branches
    } cases[] = {
        {1, 9, 0.8f, 0.5f, 0.5f, SIZE_MAX},    // forks, spreads from depth 6
        {2, 16, 0.2f, 0.1f, 0.f, SIZE_MAX},    // inner nodes deeper than 10 add branches
        {3, 14, 0.45f, 0.3f, 0.2f, SIZE_MAX},  // both kinds, violet
        {4, 12, 0.65f, 1.f, 1.f, SIZE_MAX},    // doubling, tall and narrow
        {5, 1, 0.8f, 0.f, 0.5f, SIZE_MAX},     // one branch: its lines come before its height
        {6, 14, 0.45f, 0.3f, 0.2f, 300},       // fills up within a step, then stops for good
        {7, 16, 0.2f, 0.1f, 0.f, 150},         // the same where inner nodes add branches
    };
    // Steps are shared between two threads from a given size: as usual, and every step;
    // a tree without console lines takes its sums and height another way.
    for (const bool printing : {true, false})
        for (const size_t sharedFrom : {Tree::kSharedStepMinEvents, size_t{2}})
            for (const Case& c : cases) {
                SCOPED_TRACE("shared from " + std::to_string(sharedFrom) + " events" +
                             (printing ? "" : ", no lines"));
                // The model first, then the tree from the same seed.
                ofSeedRandom(c.seed);
                ModelTree model(ofVec3f(3, 0, -7));
                model.limitBranches(c.limit);
                std::ostringstream expectedLines;
                {
                    ConsoleLines lines(expectedLines);
                    for (int s = 0; s < c.steps; ++s) {
                        model.grow(c.valence, c.excitement, c.engagement, lines);
                    }
                }
                const int nextDraw = randomInt();

                ofSeedRandom(c.seed);
                Tree tree(ofVec3f(3, 0, -7), 0.f);
                TreeTestAccess::limitBranches(tree, c.limit);
                TreeTestAccess::shareStepsFrom(tree, sharedFrom);
                ofSeedRandom(c.seed);  // the model drew no note sequence
                std::ostringstream printed;
                {
                    ConsoleLines lines(printed);
                    tree.setDiagnostics(printing ? &lines : nullptr);
                    for (int s = 0; s < c.steps; ++s) {
                        tree.newBranches(c.valence, c.excitement, c.engagement, 0, &tree);
                    }
                }
                SCOPED_TRACE("seed " + std::to_string(c.seed));
                EXPECT_EQ(randomInt(), nextDraw);
                ASSERT_EQ(tree.getNumNodes(), model.nodes().size());
                EXPECT_GT(tree.getNumNodes(), c.steps > 1 ? 100u : 1u);
                if (c.limit != SIZE_MAX) {
                    EXPECT_EQ(tree.getNumNodes(), c.limit + 1);  // full: one over the limit
                }
                EXPECT_EQ(tree.getNumBranches(), model.branches);
                EXPECT_EQ(tree.getMaxHeight(), model.maxHeight);
                EXPECT_EQ(tree.getValenceSum(), model.valenceSum);
                EXPECT_EQ(tree.getExcitementSum(), model.excitementSum);
                EXPECT_EQ(printed.str(), printing ? expectedLines.str() : "");
                const SoundParams p = tree.getVoice().getSoundParams();
                EXPECT_EQ(p.pack(), model.soundParams.pack())
                    << p.noteLength << " " << p.noteDuration << " " << p.scale << " " << p.row;

                // Node numbers follow creation order in both.
                std::vector<const ModelNode*> order;
                for (const auto& n : model.nodes()) {
                    order.push_back(n.get());
                }
                for (uint32_t i = 0; i < tree.getNumNodes(); ++i) {
                    const ModelNode& m = *order[i];
                    ASSERT_EQ(tree.getNodePosition(i), m.position) << "node " << i;
                    if (i > 0) {
                        ASSERT_EQ(tree.getMesh()[i - 1].rgba, m.rgba) << "node " << i;
                        ASSERT_EQ(tree.getNode(i).rotation, m.rotation) << "node " << i;
                    }
                    std::vector<uint32_t> children;
                    for (const ModelNode* child : m.children) {
                        children.push_back(static_cast<uint32_t>(
                            std::find(order.begin(), order.end(), child) - order.begin()));
                    }
                    ASSERT_EQ(childrenOf(tree, i), children) << "node " << i;
                }
            }
}
