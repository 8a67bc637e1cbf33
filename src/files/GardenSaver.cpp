/*
 * Passes snapshots from the calling thread to one writer thread through a single slot, pending_.
 * save fills the slot and wakes run, which empties it, writes with the lock released and then
 * wakes finish. mutex_ guards the slot, the flags and the counts.
 */
#include "GardenSaver.h"

#include <utility>

#include "GardenFileIO.h"

GardenSaver::GardenSaver(std::string path, std::ostream& notes)
    : path_(std::move(path)), notes_(notes) {}

GardenSaver::~GardenSaver() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void GardenSaver::save(GardenSnapshot snapshot) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces a snapshot still waiting: if A is being written and B waits, saving C drops B.
        pending_ = std::make_unique<GardenSnapshot>(std::move(snapshot));
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
    }
    changed_.notify_all();
}

void GardenSaver::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty slot is not enough: run empties it before writing, and busy_ covers the time until
    // the write ends.
    changed_.wait(lock, [this] { return pending_ == nullptr && !busy_; });
}

int GardenSaver::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

int GardenSaver::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

void GardenSaver::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ != nullptr || stopping_; });
        // The slot is tested rather than stopping_, so a snapshot handed over just before
        // destruction is still written.
        if (pending_ == nullptr) {
            return;  // stopping, with everything written
        }
        std::unique_ptr<GardenSnapshot> snapshot = std::move(pending_);
        busy_ = true;
        lock.unlock();
        write(*snapshot);
        snapshot.reset();  // freed here, not on the main thread
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void GardenSaver::write(const GardenSnapshot& snapshot) {
    std::string error;
    const bool ok = writeGardenFile(path_, snapshot, !backupTaken_, error);
    // Stays false until a save succeeds. After that no backup is made, or the saver's own last
    // file would replace the one it found.
    backupTaken_ = backupTaken_ || ok;
    // One write per line: the notes stream may be shared.
    const std::string line =
        ok ? "garden: saved the garden to " + path_ + " (" +
                 gardenSize(snapshot.trees.size(), snapshot.branchCount()) + ")\n"
           : "garden: could not save the garden to " + path_ + ": " + error + "\n";
    notes_ << line << std::flush;
    std::lock_guard<std::mutex> lock(mutex_);
    (ok ? written_ : failed_) += 1;
}
