// The capture's writer thread: wakes every few milliseconds, moves what the ring holds to the
// file. Polling keeps the audio thread free of any wake-up call.
#include "ofSoundCapture.h"

#include <chrono>
#include <vector>

namespace {
constexpr auto kWriterNap = std::chrono::milliseconds(10);
constexpr size_t kChunkFrames = 4096;
}  // namespace

ofSoundCapture::~ofSoundCapture() {
    stop(nullptr);
}

bool ofSoundCapture::start(const std::string& path, int sampleRate, int channels,
                           std::string* error, double ringSeconds) {
    stop(nullptr);
    if (!file_.open(path, sampleRate, channels, error)) {
        return false;
    }
    path_ = path;
    sampleRate_ = sampleRate;
    channels_ = channels;
    const double seconds = ringSeconds > 0 ? ringSeconds : 1.0;
    ring_ = std::make_unique<ofSampleRing>(static_cast<size_t>(seconds * sampleRate) *
                                           static_cast<size_t>(channels));
    framesWritten_.store(0, std::memory_order_relaxed);
    framesDropped_.store(0, std::memory_order_relaxed);
    stopping_.store(false, std::memory_order_relaxed);
    writer_ = std::thread([this] { drain(); });
    accepting_.store(true, std::memory_order_release);
    return true;
}

void ofSoundCapture::write(const float* interleaved, int frames, int channels) noexcept {
    if (frames <= 0 || !accepting_.load(std::memory_order_acquire)) {
        return;
    }
    if (channels != channels_ ||
        !ring_->push(interleaved, static_cast<size_t>(frames) * static_cast<size_t>(channels))) {
        framesDropped_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
    }
}

void ofSoundCapture::drain() {
    const size_t channels = static_cast<size_t>(channels_);
    std::vector<float> chunk(kChunkFrames * channels);
    bool writing = true;
    for (;;) {
        // Read the flag first: once it is seen, everything written before stop() is in the ring.
        const bool last = stopping_.load(std::memory_order_acquire);
        size_t samples;
        while ((samples = ring_->pop(chunk.data(), chunk.size())) > 0) {
            // After a failed write the rest is still taken out, so the audio thread drops none.
            if (writing) {
                writing = file_.write(chunk.data(), samples / channels);
                framesWritten_.store(file_.framesWritten(), std::memory_order_release);
            }
        }
        if (last) {
            return;
        }
        std::this_thread::sleep_for(kWriterNap);
    }
}

bool ofSoundCapture::stop(std::string* error) {
    if (!writer_.joinable()) {
        return true;
    }
    accepting_.store(false, std::memory_order_relaxed);
    stopping_.store(true, std::memory_order_release);
    writer_.join();
    const bool closed = file_.close(error);
    ring_.reset();
    return closed;
}
