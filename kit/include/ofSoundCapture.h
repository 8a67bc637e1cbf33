// Everything the output stream plays, also written to a WAV file. The audio thread copies each
// buffer into a ring and returns; a writer thread of the capture's own drains the ring to disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "ofSampleRing.h"
#include "ofWavFile.h"

class ofSoundCapture {
public:
    ofSoundCapture() = default;
    ofSoundCapture(const ofSoundCapture&) = delete;
    ofSoundCapture& operator=(const ofSoundCapture&) = delete;
    ~ofSoundCapture();  // stops, finalizing the file

    // Creates the WAV file (32-bit float) and starts the writer. The ring holds ringSeconds of
    // sound: how long the disk may stall before frames are dropped. Call before the stream
    // that feeds write() starts.
    bool start(const std::string& path, int sampleRate, int channels, std::string* error,
               double ringSeconds = 4.0);

    // Audio thread: copies the buffer into the ring, or counts its frames as dropped when the
    // ring is full (or the buffer has another channel count). No allocation, lock or I/O.
    void write(const float* interleaved, int frames, int channels) noexcept;

    // Writes what waits in the ring, finalizes the file and ends the writer thread. Call once
    // write() is no longer called (the stream is closed). False with the reason when a write
    // or the file's close failed. Safe to call again, or when never started.
    bool stop(std::string* error);

    const std::string& path() const { return path_; }
    int sampleRate() const { return sampleRate_; }
    // Frames in the file (final after stop) and frames lost to a full ring.
    uint64_t framesWritten() const { return framesWritten_.load(std::memory_order_acquire); }
    uint64_t framesDropped() const { return framesDropped_.load(std::memory_order_relaxed); }

private:
    void drain();

    std::string path_;
    int sampleRate_ = 0;
    int channels_ = 0;
    ofWavFileWriter file_;
    std::unique_ptr<ofSampleRing> ring_;
    std::thread writer_;
    std::atomic<bool> accepting_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> framesWritten_{0};
    std::atomic<uint64_t> framesDropped_{0};
};
