// Schedules garden saves: the main thread hands over a snapshot and goes on; a thread of the
// saver's own writes it (writeGardenFile: encoding and the disk), so the frame never waits
// for either. Only the newest snapshot not yet started is kept. Each save is noted on
// `notes` (standard error), as is a failure.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "GardenSnapshot.h"

class GardenSaver {
public:
    // Saves go to `path`; the file found there before the first save is kept as <path>.bak.
    GardenSaver(std::string path, std::ostream& notes);
    ~GardenSaver();  // finishes what was handed over
    GardenSaver(const GardenSaver&) = delete;
    GardenSaver& operator=(const GardenSaver&) = delete;

    const std::string& path() const { return path_; }
    void save(GardenSnapshot snapshot);
    // Returns once every snapshot handed over is written (or has failed).
    void finish();
    // Saves written so far, and failed.
    int written() const;
    int failed() const;

private:
    void run();
    void write(const GardenSnapshot& snapshot);

    const std::string path_;
    std::ostream& notes_;
    bool backupTaken_ = false;  // saver thread only

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<GardenSnapshot> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    int written_ = 0;
    int failed_ = 0;
    std::thread thread_;
};
