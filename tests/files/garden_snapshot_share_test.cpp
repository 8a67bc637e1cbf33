// A snapshot shares the trees' arrays instead of copying them: saved while the trees grow
// on (on another thread), outgrow their storage or are taken away, it gives the same bytes
// as it would have the moment it was taken.
#include <gtest/gtest.h>
#include <stk/Stk.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GardenFiles.h"
#include "GardenSnapshot.h"
#include "Tree.h"
#include "ofRandom.h"
#include "ofSoundStream.h"

using namespace garden_test;

namespace {

struct Mood {
    float valence, excitement, engagement;
};
const Mood kMoods[] = {{0.8f, 0.6f, 0.3f}, {0.6f, 0.3f, 0.9f}};

std::vector<std::unique_ptr<Tree>> growGarden(size_t nodesPerTree) {
    stk::Stk::setSampleRate(ofSoundStreamSampleRate);
    ofSeedRandom(7);
    std::vector<std::unique_ptr<Tree>> trees;
    float x = 0;
    for (const Mood& mood : kMoods) {
        auto tree = std::make_unique<Tree>(ofVec3f(x, 0, 0), mood.excitement);
        while (tree->getNumNodes() < nodesPerTree) {
            tree->newBranches(mood.valence, mood.excitement, mood.engagement, 0, tree.get());
        }
        trees.push_back(std::move(tree));
        x += 20;
    }
    return trees;
}

GardenSnapshot snapshotOf(const std::vector<std::unique_ptr<Tree>>& trees) {
    GardenSnapshot garden;
    for (const auto& tree : trees) {
        garden.trees.push_back(tree->snapshot());
    }
    return garden;
}

// The same garden with every array copied into the snapshot's own values.
GardenSnapshot ownCopyOf(const GardenSnapshot& shared) {
    GardenSnapshot copy = shared;
    for (TreeSnapshot& tree : copy.trees) {
        // Changing makes the values the snapshot's own.
        tree.nodes.resize(tree.nodes.size());
        tree.spheres.resize(tree.spheres.size());
        tree.branchRecord.resize(tree.branchRecord.size());
    }
    return copy;
}

struct AfterSnapshot {
    const char* what;
    size_t nodesPerTree;
    int stepsAfter;     // growth steps of each tree after the snapshot
    bool takenAway;     // the trees are removed before the snapshot is saved
    bool storageMoved;  // growth moved the first tree's nodes elsewhere
};

class SharedSnapshot : public ::testing::TestWithParam<AfterSnapshot> {};

TEST_P(SharedSnapshot, SavesTheBytesOfTheMomentItWasTaken) {
    const AfterSnapshot c = GetParam();
    auto trees = growGarden(c.nodesPerTree);
    const GardenSnapshot shared = snapshotOf(trees);
    const GardenSnapshot copied = ownCopyOf(shared);
    ASSERT_NE(shared.trees[0].nodes.data(), copied.trees[0].nodes.data());
    const std::vector<uint8_t> expected = encoded(copied);

    // The saver's side runs while the garden grows on.
    std::vector<uint8_t> whileGrowing;
    std::thread saver([&] { whileGrowing = encoded(shared); });
    for (int step = 0; step < c.stepsAfter; ++step) {
        for (size_t t = 0; t < trees.size(); ++t) {
            const Mood& mood = kMoods[t];
            trees[t]->newBranches(mood.valence, mood.excitement, mood.engagement, 0,
                                  trees[t].get());
        }
    }
    if (c.takenAway) {
        trees.clear();
    }
    saver.join();

    EXPECT_EQ(whileGrowing, expected);
    EXPECT_EQ(encoded(shared), expected);
    if (!trees.empty()) {
        EXPECT_GT(trees[0]->getNumNodes(), shared.trees[0].nodes.size());
        EXPECT_EQ(&trees[0]->getNode(0) != shared.trees[0].nodes.data(), c.storageMoved);
    }
}

INSTANTIATE_TEST_SUITE_P(
    GardenFile, SharedSnapshot,
    ::testing::Values(AfterSnapshot{"small trees, in malloc storage", 200, 3, false, true},
                      AfterSnapshot{"large trees, in mapped storage", 40000, 1, false, true},
                      AfterSnapshot{"trees grown past their storage", 3000, 6, false, true},
                      AfterSnapshot{"trees taken away", 40000, 1, true, false}),
    [](const auto& param) {
        std::string name = param.param.what;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

}  // namespace
