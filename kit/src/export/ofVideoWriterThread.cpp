// The MP4 writer's encoding thread: a queue of pictures and sound, in the order they came.
#include "ofVideoWriterThread.h"

#include <utility>

ofVideoWriterThread::~ofVideoWriterThread() {
    close(nullptr);
}

// The file is opened on the calling thread, so a bad path or format is reported at once. The flags
// are reset before the thread starts, because encode() reads them from its first wait.
bool ofVideoWriterThread::open(const std::string& path, const ofVideoFormat& format,
                               std::string* error) {
    close(nullptr);
    if (!file_.open(path, format, error)) {
        return false;
    }
    closing_ = false;
    failed_ = false;
    error_.clear();
    encoder_ = std::thread([this] { encode(); });
    return true;
}

// Waits while kQueuedPictures pictures are queued or being encoded, which bounds the memory they
// hold. Sound does not wait for room. A failure wakes the waiting caller and returns false.
bool ofVideoWriterThread::push(Job job) {
    const bool picture = !job.pixels.empty();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || !picture || queuedPictures_ < kQueuedPictures; });
    if (failed_ || !encoder_.joinable()) {
        return false;
    }
    queuedPictures_ += picture ? 1 : 0;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
    return true;
}

// Swaps the pixels out instead of copying them. The caller gets back a used buffer or an empty
// one, so it must size and fill `rgb` anew.
bool ofVideoWriterThread::writeFrame(std::vector<unsigned char>& rgb, int width, int height,
                                     int count) {
    if (count <= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        return !failed_;
    }
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        error_ = "a picture of " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    Job job;
    job.pixels.swap(rgb);
    job.width = width;
    job.height = height;
    job.count = count;
    {
        // Released before push(), which locks the same mutex itself.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            rgb.swap(spare_.back());
            spare_.pop_back();
        }
    }
    return push(std::move(job));
}

bool ofVideoWriterThread::writeSound(const float* interleaved, size_t frames) {
    Job job;
    job.sound.assign(interleaved, interleaved + frames * static_cast<size_t>(format().channels));
    return push(std::move(job));
}

// Takes jobs in order and encodes with the mutex released, so callers can queue more meanwhile.
void ofVideoWriterThread::encode() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // closing_ alone does not end the thread: jobs still queued are encoded first.
        changed_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            return;  // closing, and everything is encoded
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        const bool picture = !job.pixels.empty();
        const bool ok =
            picture ? file_.writeFrame(job.pixels.data(), job.width, job.height, job.count)
                    : file_.writeSound(job.sound.data(), job.sound.size() / format().channels);
        lock.lock();
        if (picture) {
            --queuedPictures_;
            spare_.push_back(std::move(job.pixels));
        }
        if (!ok) {
            // The queued jobs are dropped, and the wake-up below lets a waiting push() see the
            // failure.
            failed_ = true;
            jobs_.clear();
            queuedPictures_ = 0;
        }
        changed_.notify_all();
    }
}

// The join comes first: after it the encoder thread no longer touches file_ or error_. A message
// set by writeFrame() takes precedence over the file's own.
bool ofVideoWriterThread::close(std::string* error) {
    if (!encoder_.joinable()) {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    encoder_.join();
    std::string why;
    const bool closed = file_.close(&why);
    if (!error_.empty()) {
        why = error_;
    }
    spare_.clear();
    if (!closed || !error_.empty()) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    }
    return true;
}
