// The garden as a snapshot for its file, and back; planting, growing and removing a tree.
#include <cstddef>
#include <memory>
#include <utility>

#include "RandomDraw.h"
#include "testApp.h"

// Trees are written in the order of `trees`, so restoring them in file order gives each one its
// old index.
GardenSnapshot testApp::snapshotGarden() const {
    GardenSnapshot garden;
    garden.camera.position = camera.getPosition();
    garden.camera.xAxis = camera.getSideDir();
    garden.camera.yAxis = camera.getUpDir();
    garden.camera.zAxis = camera.getZAxis();
    garden.excitement = excitement;
    garden.engagement = engagement;
    garden.valence = valence;
    // The generator's state goes along with the trees, so draws after a restore carry on from this
    // point in the sequence.
    garden.random = randomState();
    garden.trees.reserve(trees.size());
    for (const Tree* tree : trees) {
        garden.trees.push_back(tree->snapshot());
    }
    return garden;
}

// Takes the garden by non-const reference because each tree snapshot is moved into its Tree;
// `garden.trees` is not to be used afterwards. Trees are appended to whatever `trees` already
// holds.
void testApp::restoreGarden(GardenSnapshot& garden) {
    camera.setPosition(garden.camera.position);
    camera.setOrientationAxes(garden.camera.xAxis, garden.camera.yAxis, garden.camera.zAxis);
    excitement = garden.excitement;
    engagement = garden.engagement;
    valence = garden.valence;
    restoreRandomState(garden.random);  // checked when the file was read
    for (TreeSnapshot& snapshot : garden.trees) {
        auto tree = std::make_unique<Tree>(std::move(snapshot));
        tree->setDiagnostics(&lines_);
        // Joining gives the voice its identity, so it comes before publishAudioScene shows the
        // trees to the audio thread.
        rigTreeJoined(*tree);
        rigTreeGrew(*tree);
        trees.push_back(tree.release());
    }
    publishAudioScene();
}

// When open returns false the garden in memory is left as it is.
void testApp::openGarden() {
    GardenSnapshot garden;
    if (gardenFile_.open(garden)) {
        restoreGarden(garden);
    }
}

void testApp::saveGardenIfChanged(Clock::time_point now, bool force) {
    // The snapshot is passed as a callable, so the garden is copied only if saveIfChanged calls
    // it.
    gardenFile_.saveIfChanged(now, force, [this] { return snapshotGarden(); });
}

// The scores come from the caller, not from the current members, and the noise seed is given in
// the same way, so the same arguments can be applied again. The tree joins the rig before its
// first branches and is reported as grown after them.
void testApp::plantTree(const ofVec3f& point, const AffectScores& scores, uint32_t noiseSeed) {
    Tree* tree = new Tree(point, scores.excitement);
    tree->setDiagnostics(&lines_);
    tree->getVoice().setNoiseSeed(noiseSeed);
    trees.push_back(tree);
    rigTreeJoined(*tree);
    tree->newBranches(scores.valence, scores.excitement, scores.engagement, 0, tree);
    noteGardenChanged();
    rigTreeGrew(*tree);
    publishAudioScene();
}

// Returns whether the draw passed, not whether the tree grew: newBranches may add no node, and
// then neither the file nor the rig is told. With engagement 0.75 the draw must exceed 0.25. The
// caller must pass a valid index.
bool testApp::growTreeByChance(size_t index, const AffectScores& scores) {
    double r = randomDraw();
    float threshold = 1 - scores.engagement;
    // Written as a negated "greater than" so that a NaN threshold counts as a failed draw.
    if (!(r > static_cast<double>(threshold))) {
        return false;
    }
    Tree* tree = trees[index];
    const size_t before = tree->getNumNodes();
    tree->newBranches(scores.valence, scores.excitement, scores.engagement, 0, tree);
    if (tree->getNumNodes() != before) {
        noteGardenChanged();
        rigTreeGrew(*tree);
    }
    return true;
}

// Trees after `index` move down one slot. The tree is not deleted here but handed to
// publishAudioScene along with the new scene.
void testApp::removeTree(size_t index) {
    Tree* removed = trees[index];
    trees.erase(trees.begin() + static_cast<std::ptrdiff_t>(index));
    noteGardenChanged();
    rigTreeRemoved(*removed);
    publishAudioScene({removed});
}

// Replaces the whole garden: the old trees leave the rig before the new ones join, and one publish
// at the end swaps the scene and hands over the old trees.
void testApp::adoptTrees(GardenSnapshot& garden) {
    std::vector<Tree*> removed;
    removed.swap(trees);
    for (const Tree* tree : removed) {
        rigTreeRemoved(*tree);
    }
    restoreRandomState(garden.random);  // checked when the snapshot was read
    for (TreeSnapshot& snapshot : garden.trees) {
        auto tree = std::make_unique<Tree>(std::move(snapshot));
        tree->setDiagnostics(&lines_);
        rigTreeJoined(*tree);
        rigTreeGrew(*tree);
        trees.push_back(tree.release());
    }
    noteGardenChanged();
    publishAudioScene(std::move(removed));
}
