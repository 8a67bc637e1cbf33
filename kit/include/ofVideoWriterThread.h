// An MP4 writer (ofVideoFile.h) fed from one thread and encoding on a thread of its own, so the
// caller draws the next picture while the last one is encoded. The caller waits only when
// kQueuedPictures pictures are already waiting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ofVideoFile.h"

class ofVideoWriterThread {
public:
    static constexpr size_t kQueuedPictures = 3;

    ofVideoWriterThread() = default;
    ofVideoWriterThread(const ofVideoWriterThread&) = delete;
    ofVideoWriterThread& operator=(const ofVideoWriterThread&) = delete;
    ~ofVideoWriterThread();  // closes, finishing the file

    // Opens the file on the calling thread (its errors come back here), then starts the
    // encoding thread.
    bool open(const std::string& path, const ofVideoFormat& format, std::string* error);
    // As ofVideoFileWriter::writeFrame; takes rgb's pixels and leaves a spare buffer in it.
    // False once the encoding thread has failed.
    bool writeFrame(std::vector<unsigned char>& rgb, int width, int height, int count);
    bool writeSound(const float* interleaved, size_t frames);
    // Encodes what waits, finishes the file and ends the thread; false with the first failure.
    bool close(std::string* error);

    const ofVideoFormat& format() const { return file_.format(); }

private:
    struct Job {
        std::vector<unsigned char> pixels;  // empty for sound
        int width = 0;
        int height = 0;
        int count = 0;
        std::vector<float> sound;
    };
    bool push(Job job);
    void encode();

    ofVideoFileWriter file_;  // the encoding thread's alone while it runs
    std::thread encoder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<std::vector<unsigned char>> spare_;
    size_t queuedPictures_ = 0;
    bool closing_ = false;
    bool failed_ = false;
    std::string error_;
};
