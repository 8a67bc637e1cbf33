// The garden file: opened at start when asked, saved when the garden changed.
#include <memory>
#include <string>

#include "GardenFileIO.h"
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

void testApp::restoreGarden(const GardenSnapshot& garden) {
    camera.setPosition(garden.camera.position);
    camera.setOrientationAxes(garden.camera.xAxis, garden.camera.yAxis, garden.camera.zAxis);
    excitement = garden.excitement;
    engagement = garden.engagement;
    valence = garden.valence;
    restoreRandomState(garden.random);  // checked when the file was read
    for (const TreeSnapshot& snapshot : garden.trees) {
        auto tree = std::make_unique<Tree>(snapshot);
        tree->setDiagnostics(&lines_);
        trees.push_back(tree.release());
    }
    publishAudioScene();
}

void testApp::openGarden() {
    const std::string& path = files_.openPath;
    if (path.empty()) {
        if (!files_.savePath.empty() && fileExists(files_.savePath)) {
            notes_ << "garden: starting with an empty garden; the last one stays in "
                   << files_.savePath << " (garden --open " << files_.savePath << ")\n";
        }
        return;
    }
    GardenSnapshot garden;
    std::string error;
    if (readGardenFile(path, garden, error)) {
        restoreGarden(garden);
        notes_ << "garden: opened " << path << " ("
               << gardenSize(garden.trees.size(), garden.branchCount()) << ")\n";
        return;
    }
    notes_ << "garden: cannot open " << path << ": " << error
           << "; starting with an empty garden\n";
    if (sameExistingFile(path, files_.savePath)) {
        // Whatever is wrong with it, the file may still matter to someone: keep it.
        notes_ << "garden: " << path << " is left as it is and this garden is not saved; to "
               << "save it, run again with --save-to naming another file\n";
        files_.savePath.clear();
    }
}

void testApp::saveGardenIfChanged(Clock::time_point now, bool force) {
    if (files_.savePath.empty() || changes_ == savedChanges_ ||
        (!force && now - lastSave_ < kAutosaveInterval)) {
        return;
    }
    if (!saver_) {
        saver_ = std::make_unique<GardenSaver>(files_.savePath, notes_);
    }
    saver_->save(snapshotGarden());
    savedChanges_ = changes_;
    lastSave_ = now;
}

void testApp::finishSaving() {
    if (saver_) {
        saver_->finish();
    }
}
