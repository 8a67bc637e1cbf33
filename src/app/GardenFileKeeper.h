// The garden's file for one run: opening it at start, counting the garden's changes, and
// handing a snapshot to the saver when they are due to be saved. Notes go to `notes`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "GardenSaver.h"
#include "GardenSnapshot.h"

// Where the garden comes from and goes to; empty paths for neither.
struct GardenFileSettings {
    std::string openPath;  // opened at setup; the garden starts empty without one
    std::string savePath;  // saved at exit and every 30 s while it changes
};

class GardenFileKeeper {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kAutosaveInterval{30};

    GardenFileKeeper(GardenFileSettings files, std::ostream& notes);
    ~GardenFileKeeper();
    GardenFileKeeper(const GardenFileKeeper&) = delete;
    GardenFileKeeper& operator=(const GardenFileKeeper&) = delete;

    // Starts reading and decoding the garden to open on a thread of its own, so the work
    // goes on while the window opens and the start-up menu waits (the trees' growth walks
    // worked out too); open() takes the result.
    void startOpening();
    // Reads the garden to open into `garden` (or takes what startOpening() read) and says
    // so; false, with a note when the file could not be read, when the garden starts empty.
    // A bad file that is also the file to save to is kept as it is: nothing is saved this run.
    bool open(GardenSnapshot& garden);
    // Where the garden is saved; "" when it is not saved.
    const std::string& savePath() const { return files_.savePath; }
    // The garden file a picture of it goes beside: the one it is saved to, else the one it
    // came from, else where it would be saved by default ("" when there is no such place).
    std::string fileToStandBeside() const;

    // Counts a change: a tree planted, grown or removed.
    void noteChange() { ++changes_; }
    // Hands the saver `snapshot()` when the garden changed since it was opened or last saved,
    // and `now` is kAutosaveInterval past the last save (or `force`).
    void saveIfChanged(Clock::time_point now, bool force,
                       const std::function<GardenSnapshot()>& snapshot);
    // Returns once the saves handed over are written.
    void finishSaving();
    // Finishes the saves and ends the saver's thread.
    void close();

private:
    // The outcome of reading the file to open, filled by the opening thread until joined.
    struct Opened {
        bool read = false;
        GardenSnapshot garden;
        std::string error;
    };

    GardenFileSettings files_;
    std::ostream& notes_;
    std::thread opening_;
    Opened opened_;
    std::unique_ptr<GardenSaver> saver_;
    uint64_t changes_ = 0;       // trees planted, grown or removed
    uint64_t savedChanges_ = 0;  // changes_ at the last save (or opening)
    Clock::time_point lastSave_ = Clock::now();
};
