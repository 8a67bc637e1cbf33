/*
 * Reads the garden file to start from and saves the garden as it changes. The file can be read
 * ahead on a thread, whose result open collects; without that thread, open reads the file itself.
 * Saving compares a change count with the count at the last save, and creates its saver only when
 * a save is first due.
 */
#include "GardenFileKeeper.h"

#include <utility>

#include "GardenFileIO.h"
#include "GardenPaths.h"
#include "Tree.h"

GardenFileKeeper::GardenFileKeeper(GardenFileSettings files, std::ostream& notes)
    : files_(std::move(files)), notes_(notes) {}

GardenFileKeeper::~GardenFileKeeper() {
    // Destroying a std::thread that is still joinable ends the program, so a read that open never
    // collected is waited for here.
    if (opening_.joinable()) {
        opening_.join();
    }
}

void GardenFileKeeper::startOpening() {
    // Assigning over a joinable thread would also end the program, so a second start does nothing.
    if (files_.openPath.empty() || opening_.joinable()) {
        return;
    }
    opening_ = std::thread([this, path = files_.openPath] {
        opened_.read = readGardenFile(path, opened_.garden, opened_.error);
        if (opened_.read) {
            // Left to the trees' constructors, this is most of rebuilding them after the menu.
            for (TreeSnapshot& tree : opened_.garden.trees) {
                Tree::prepareWalk(tree);
            }
        }
    });
}

bool GardenFileKeeper::open(GardenSnapshot& garden) {
    const std::string& path = files_.openPath;
    if (path.empty()) {
        if (!files_.savePath.empty() && fileExists(files_.savePath)) {
            notes_ << "garden: starting with an empty garden; the last one stays in "
                   << files_.savePath << " (garden --open " << files_.savePath << ")\n";
        }
        return false;
    }
    std::string error;
    bool read = false;
    if (opening_.joinable()) {
        // The thread fills opened_ without a lock; only after this join may it be read here.
        opening_.join();
        read = opened_.read;
        garden = std::move(opened_.garden);
        error = std::move(opened_.error);
        opened_ = Opened{};
    } else {
        read = readGardenFile(path, garden, error);
    }
    if (read) {
        notes_ << "garden: opened " << path << " ("
               << gardenSize(garden.trees.size(), garden.branchCount()) << ")\n";
        return true;
    }
    notes_ << "garden: cannot open " << path << ": " << error
           << "; starting with an empty garden\n";
    if (sameExistingFile(path, files_.savePath)) {
        // Whatever is wrong with it, the file may still matter to someone: keep it.
        notes_ << "garden: " << path << " is left as it is and this garden is not saved; to "
               << "save it, run again with --save-to naming another file\n";
        // With no save path, saveIfChanged returns at once and fileToStandBeside falls back to the
        // opened file.
        files_.savePath.clear();
    }
    return false;
}

std::string GardenFileKeeper::fileToStandBeside() const {
    if (!files_.savePath.empty()) {
        return files_.savePath;
    }
    return files_.openPath.empty() ? defaultGardenFilePath() : files_.openPath;
}

void GardenFileKeeper::saveIfChanged(Clock::time_point now, bool force,
                                     const std::function<GardenSnapshot()>& snapshot) {
    // Force skips only the wait between autosaves: an unchanged garden is not written even then.
    if (files_.savePath.empty() || changes_ == savedChanges_ ||
        (!force && now - lastSave_ < kAutosaveInterval)) {
        return;
    }
    if (!saver_) {
        saver_ = std::make_unique<GardenSaver>(files_.savePath, notes_);
    }
    // The snapshot is built only past the checks above, so calls that save nothing don't pay for
    // it.
    saver_->save(snapshot());
    savedChanges_ = changes_;
    lastSave_ = now;
}

void GardenFileKeeper::finishSaving() {
    if (saver_) {
        saver_->finish();
    }
}

void GardenFileKeeper::close() {
    finishSaving();
    saver_.reset();
}
