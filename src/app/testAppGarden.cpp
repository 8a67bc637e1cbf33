// The garden as a snapshot for its file, and back.
#include <memory>
#include <utility>

#include "RandomDraw.h"
#include "testApp.h"

GardenSnapshot testApp::snapshotGarden() const {
    GardenSnapshot garden;
    garden.camera.position = camera.getPosition();
    garden.camera.xAxis = camera.getSideDir();
    garden.camera.yAxis = camera.getUpDir();
    garden.camera.zAxis = camera.getZAxis();
    garden.excitement = excitement;
    garden.engagement = engagement;
    garden.valence = valence;
    garden.random = randomState();
    garden.trees.reserve(trees.size());
    for (const Tree* tree : trees) {
        garden.trees.push_back(tree->snapshot());
    }
    return garden;
}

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
        rigTreeJoined(*tree);
        rigTreeGrew(*tree);
        trees.push_back(tree.release());
    }
    publishAudioScene();
}

void testApp::openGarden() {
    GardenSnapshot garden;
    if (gardenFile_.open(garden)) {
        restoreGarden(garden);
    }
}

void testApp::saveGardenIfChanged(Clock::time_point now, bool force) {
    gardenFile_.saveIfChanged(now, force, [this] { return snapshotGarden(); });
}
