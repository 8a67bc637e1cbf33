// The audio-thread half of the output stream, free of RtAudio so it can be tested headless:
// it zero-fills each buffer, hands it to the receiver and counts buffers and xruns.
#pragma once

#include <atomic>
#include <cstdint>

class ofBaseSoundOutput;

namespace of_audio_detail {

// Counters the audio thread bumps and any thread may read.
struct StreamCounters {
    std::atomic<std::uint64_t> buffers{0};
    std::atomic<std::uint64_t> xruns{0};
    std::atomic<std::uint64_t> underflows{0};  // reported by the server, not per buffer
    std::atomic<bool> realtime{false};         // the audio thread runs at real-time priority
};

class OutputCallback {
public:
    // Sets the receiver and channel count and clears the counters. Call only while no stream
    // runs this callback: the audio thread reads these fields without synchronisation (thread
    // creation in the audio layer orders them).
    void prepare(ofBaseSoundOutput* receiver, int nChannels);
    // One buffer on the audio thread: no allocation, locking or I/O. `xrun` is the audio
    // layer's over/underflow flag for this buffer.
    void render(float* out, int nFrames, bool xrun) noexcept;
    // Any thread of the stream: an underflow the sound server reported.
    void countUnderflow() noexcept { counters_.underflows.fetch_add(1, std::memory_order_relaxed); }

    int channels() const { return channels_; }
    const StreamCounters& counters() const { return counters_; }

private:
    ofBaseSoundOutput* receiver_ = nullptr;
    int channels_ = 0;
    // Set by the audio thread on its first buffer (with its scheduling policy); the flag
    // lives here rather than in thread-local storage because every opened stream starts a
    // fresh audio thread.
    bool denormalsFlushed_ = false;
    StreamCounters counters_;
};

}  // namespace of_audio_detail
