// Growth steps: how many branches sprout, where they go, what they record.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "ConsoleLines.h"
#include "RandomDraw.h"
#include "Tree.h"
#include "TreeChildren.h"
#include "TreeTestAccess.h"
#include "ofSoundStream.h"

namespace {
// Fixes the STK sample rate before the test body builds a Tree, since each tree carries a clarinet
// voice of its own. The helpers read a grown tree back through its nodes, child lists and mesh.
class Growth : public ::testing::Test {
protected:
    void SetUp() override { stk::Stk::setSampleRate(ofSoundStreamSampleRate); }

    // Grows `steps` times with the printed lines dropped.
    static void grow(Tree& t, int steps, float valence, float excitement, float engagement) {
        t.setDiagnostics(nullptr);
        for (int i = 0; i < steps; ++i) {
            t.newBranches(valence, excitement, engagement, 0, &t);
        }
    }

    // Walks down from root 0 with an explicit stack, so a long chain costs no call depth. A node's
    // depth is stored before the node is pushed, so d[n] is final by the time its children are
    // reached.
    static std::map<uint32_t, int> depths(const Tree& t) {
        std::map<uint32_t, int> d{{0, 0}};
        std::vector<uint32_t> todo{0};
        while (!todo.empty()) {
            uint32_t n = todo.back();
            todo.pop_back();
            for (uint32_t c : childrenOf(t, n)) {
                d[c] = d[n] + 1;
                todo.push_back(c);
            }
        }
        return d;
    }

    // The root has no sphere, so node n owns mesh entry n - 1; calling this with node 0 would
    // index out of range. Alpha is the top byte of the packed colour.
    static int alphaOf(const Tree& t, uint32_t node) { return t.getMesh()[node - 1].rgba >> 24; }
};
}  // namespace

TEST_F(Growth, FirstStepReplaysTheRandomStreamInOrder) {
    struct Case {
        float valence;
        int colourDraws;  // yellow takes none, the other moods four
    } cases[] = {{0.75f, 0}, {0.2f, 4}};
    for (const Case& c : cases) {
        ofSeedRandom(2024);
        // Uses up the same draws that building the real tree takes, so the next randomInt() is the
        // first one growth sees.
        Tree sameDraws(ofVec3f(), 0.5f);  // the sixteen draws of the note sequence
        (void)sameDraws;
        // Replay: fork test, then per child: placement, three rotation draws, colour draws.
        int r = randomInt();
        // With excitement 0.5 the scaled draw must exceed 0.5 to give two children; otherwise
        // there is one.
        int children = r / 2147483647.0 > static_cast<double>(1.0f - 0.5f) ? 2 : 1;
        float rotations[2][3];
        for (int k = 0; k < children; ++k) {
            randomInt();  // placement: depth 0 always grows straight up
            for (float& angle : rotations[k]) {
                angle = static_cast<float>(randomInt() * 180.0 / 2147483647.0);
            }
            for (int i = 0; i < c.colourDraws; ++i) {
                randomInt();
            }
        }
        // The draw that should follow the step. If growth takes one draw more or fewer, the
        // comparison after the step sees a different number.
        const int nextDraw = randomInt();

        ofSeedRandom(2024);
        Tree grown(ofVec3f(7, 0, -3), 0.5f);
        std::ostringstream printed;
        ConsoleLines lines(printed);
        grown.setDiagnostics(&lines);
        grown.newBranches(c.valence, 0.5f, 0.5f, 0, &grown);
        // Must come before printed is read, so that the step's lines have reached the stream.
        lines.drain();
        const std::string out = printed.str();

        ASSERT_EQ(grown.getNumBranches(), children) << "valence " << c.valence;
        for (int k = 0; k < children; ++k) {
            uint32_t node = static_cast<uint32_t>(k + 1);
            // Both children of a fork land on the same spot, one unit above the root at (7, 0,
            // -3).
            EXPECT_EQ(grown.getNodePosition(node), ofVec3f(7, 1, -3));
            EXPECT_EQ(grown.getBranchPosition(k), ofVec3f(7, 1, -3));
            EXPECT_EQ(grown.getNode(node).rotation,
                      ofVec3f(rotations[k][0], rotations[k][1], rotations[k][2]));
            EXPECT_EQ(alphaOf(grown, node), 200);
        }
        EXPECT_EQ(randomInt(), nextDraw) << "valence " << c.valence;
        EXPECT_EQ(grown.getMaxHeight(), 1.f);
        EXPECT_FLOAT_EQ(grown.getValenceSum(), c.valence * children);
        // rfind with position 0 tests only the start of the text, because a fork prints a second
        // pair of lines after the first.
        EXPECT_EQ(out.rfind("treewidth inf\n1\n", 0), 0u) << out;
        if (children == 2) {
            EXPECT_EQ(out, "treewidth inf\n1\ntreewidth 2\n6\n");
        }
        if (c.valence > 0.7f) {
            // Yellow's blue channel is 0.01, and 0.01 * 255 = 2.55 is cut to 2.
            EXPECT_EQ(grown.getMesh()[0].rgba, ofColor(255, 255, 2, 200).packed());
        }
    }
}

// The fork test compares a draw in 0..1 with 1 - excitement. Excitement 0 needs a draw above 1,
// which cannot happen; excitement 1 forks on any draw above 0.
TEST_F(Growth, ExcitementSetsForking) {
    ofSeedRandom(11);
    Tree single(ofVec3f(), 0.f);
    grow(single, 8, 0.8f, 0.f, 1.f);
    EXPECT_EQ(single.getNumNodes(), 9u);  // a chain: one child per leaf per step
    EXPECT_EQ(single.getNumBranches(), 8);

    Tree doubling(ofVec3f(), 1.f);
    grow(doubling, 6, 0.8f, 1.f, 1.f);
    EXPECT_EQ(doubling.getNumNodes(), 127u);  // 2 + 4 + ... + 64 below the root
    EXPECT_EQ(doubling.getNumBranches(), 126);
    EXPECT_EQ(doubling.getMesh().getNumVertices(), 126u * 162u);
}

// Engagement 0 lets inner nodes sprout again, while excitement 0 keeps the main growth a single
// chain. Alpha tells the two apart: 200 for ordinary branches, 255 for extras.
TEST_F(Growth, InnerNodesDeeperThanTenAddOpaqueBranchesWhenEngagementIsLow) {
    ofSeedRandom(3);
    Tree low(ofVec3f(), 0.f);
    grow(low, 20, 0.8f, 0.f, 0.f);
    auto depth = depths(low);
    int extras = 0;
    for (uint32_t n = 1; n < low.getNumNodes(); ++n) {
        size_t kids = childrenOf(low, n).size();
        if (depth[n] <= 10) {
            EXPECT_LE(kids, 1u) << "node at depth " << depth[n];
        }
        if (alphaOf(low, n) == 255) {
            ++extras;
            // The parent must be at depth 11 or more, so the extra itself sits at 12 or more.
            EXPECT_GT(depth[n], 11) << "an extra branch hangs below depth 10";
        } else {
            EXPECT_EQ(alphaOf(low, n), 200);
        }
    }
    // Without this the loop would also pass on a tree that grew no extras.
    EXPECT_GT(extras, 0);
    // Extras raise the sums but not the record.
    EXPECT_EQ(low.getNumBranches() + extras, static_cast<int>(low.getNumNodes()) - 1);
    EXPECT_NEAR(low.getValenceSum(), 0.8f * static_cast<float>(low.getNumNodes() - 1), 0.01f);

    ofSeedRandom(3);
    Tree high(ofVec3f(), 0.f);
    grow(high, 20, 0.8f, 0.f, 1.f);
    EXPECT_EQ(high.getNumNodes(), 21u);  // engagement 1: never an extra branch
}

TEST_F(Growth, PlacementStaysInItsRanges) {
    for (float g : {0.f, 0.5f, 1.f}) {
        ofSeedRandom(17);
        Tree t(ofVec3f(100, 0, -40), 0.6f);
        grow(t, 14, 0.8f, 0.6f, g);
        auto depth = depths(t);
        // Low engagement spreads branches and high engagement lifts them: at 0 the limits are 21.6
        // sideways and 3.5 up, at 1 they are 5.6 and 13.5. The small addend absorbs float
        // rounding.
        const float side = 8.f * (0.7f + 2.f * (1.f - g)) + 1e-3f;
        const float rise = 5.f * (0.7f + 2.f * g) + 1e-3f;
        for (uint32_t n = 0; n < t.getNumNodes(); ++n) {
            ofVec3f from = t.getNodePosition(n);
            for (uint32_t c : childrenOf(t, n)) {
                ofVec3f d = t.getNodePosition(c) - from;
                bool straightUp = d == ofVec3f(0, 1, 0);
                if (depth[n] <= 5) {
                    EXPECT_TRUE(straightUp) << "depth " << depth[n];
                } else if (depth[n] >= 11) {
                    // Parents at depths 6 to 10 may grow either way, so neither branch checks
                    // them.
                    EXPECT_FALSE(straightUp) << "depth " << depth[n];
                }
                EXPECT_LE(std::fabs(d.x), side);
                EXPECT_LE(std::fabs(d.z), side);
                EXPECT_GE(d.y, 0.f);
                EXPECT_LE(d.y, rise);
            }
        }
        EXPECT_EQ(t.getPosition(), ofVec3f(100, 0, -40));
    }
}

// Six steps grow only from parents at depths 0 to 5, where placement is straight up, so each level
// adds exactly 1 to the height.
TEST_F(Growth, FirstSixStepsStayOnTheVerticalThroughTheRoot) {
    ofSeedRandom(8);
    Tree t(ofVec3f(5, 0, 5), 0.7f);
    grow(t, 6, 0.4f, 0.7f, 0.3f);
    for (uint32_t n = 1; n < t.getNumNodes(); ++n) {
        ofVec3f p = t.getNodePosition(n);
        EXPECT_EQ(p.x, 5.f);
        EXPECT_EQ(p.z, 5.f);
        EXPECT_GE(p.y, 1.f);
        EXPECT_LE(p.y, 6.f);
    }
    EXPECT_EQ(t.getMaxHeight(), 6.f);
}

TEST_F(Growth, DeepChainsGrowWithoutRecursion) {
    ofSeedRandom(4);
    Tree t(ofVec3f(), 0.f);
    grow(t, 3000, 0.8f, 0.f, 1.f);
    EXPECT_EQ(t.getNumNodes(), 3001u);
}

TEST_F(Growth, AFullTreeStopsGrowingAndTakesNoMoreDraws) {
    ofSeedRandom(6);
    Tree t(ofVec3f(), 1.f);
    // Five steps give 2 + 4 + 8 + 16 + 32 = 62 branches, so the limit of 100 cuts the sixth step
    // short. The root is not counted, hence 101 nodes.
    TreeTestAccess::limitBranches(t, 100);
    grow(t, 10, 0.2f, 1.f, 0.f);
    EXPECT_EQ(t.getNumNodes(), 101u);
    EXPECT_EQ(t.getMesh().size(), 100u);
    // A further step adds, prints and draws nothing.
    ofSeedRandom(42);
    // Peeks at the first draw, then reseeds; the step must leave that same draw for the check
    // below.
    int expected = randomInt();
    ofSeedRandom(42);
    std::ostringstream printed;
    ConsoleLines lines(printed);
    t.setDiagnostics(&lines);
    t.newBranches(0.2f, 1.f, 0.f, 0, &t);
    lines.drain();
    EXPECT_EQ(printed.str(), "");
    EXPECT_EQ(randomInt(), expected);
    EXPECT_EQ(t.getNumNodes(), 101u);
}
