// A PulseAudio playback stream on a sink we name, fed by OutputCallback from a thread of its
// own: what RtAudio 5.2's PulseAudio backend does, minus its device list, which cannot address
// sinks that share a description, and plus the server's underflow notices, which its blocking
// writes cannot see.
#pragma once

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ofSoundStreamCallback.h"

struct pa_context;
struct pa_mainloop;
struct pa_stream;

namespace of_audio_detail {

struct PulseStreamFormat {
    unsigned sampleRate = 44100;
    int channels = 2;
    unsigned bufferFrames = 256;
    unsigned numberOfBuffers = 4;  // the server keeps at most this many buffers queued
    bool realtime = true;          // ask for SCHED_RR on the writer thread; runs on without it
    int priority = 1;
    // Queued instead when real-time priority is refused: an ordinary thread can be kept
    // waiting by the scheduler for longer than a few buffers last.
    unsigned buffersWithoutRealtime = 4;
    // A queue that moves: opened at *wantedBuffers, then kept at it, within fewest..most, as
    // it changes. Null for the fixed queue above.
    const std::atomic<unsigned>* wantedBuffers = nullptr;
    unsigned fewestBuffers = 1;
    unsigned mostBuffers = 16;
};

class PulseOutputStream {
public:
    PulseOutputStream() = default;
    PulseOutputStream(const PulseOutputStream&) = delete;
    PulseOutputStream& operator=(const PulseOutputStream&) = delete;
    ~PulseOutputStream() { close(); }

    // Connects float32 playback to sink ("" = the server's default) and starts calling
    // callback.render for every buffer. Returns false with the server's reason in *error.
    // Each underflow the server reports is counted by the callback.
    bool open(const std::string& sink, const std::string& streamName,
              const PulseStreamFormat& format, OutputCallback& callback, std::string* error);
    // Stops the writer (no render call after this returns) and drops what is still queued.
    // Returns the server's reason if writing had failed, else "".
    std::string close();
    // Buffers the server keeps queued, as chosen once the writer knew its priority (for a
    // queue that moves, as it stands).
    unsigned queuedBuffers() const { return queuedBuffers_.load(std::memory_order_relaxed); }

private:
    // Writer thread: its priority, then the connection (sized by it), then the writing.
    void run(const std::string& sink, const std::string& streamName,
             std::promise<std::string>& opened);
    bool connect(const std::string& sink, const std::string& streamName, std::string* error);
    bool writeWhatFits();
    // Writer thread: the server's queue to the depth wanted, if it moved.
    void followWantedQueue();
    unsigned wantedQueue() const;
    void release();

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    OutputCallback* callback_ = nullptr;
    PulseStreamFormat format_;
    std::vector<float> buffer_;
    std::atomic<unsigned> queuedBuffers_{0};
    std::atomic<bool> running_{false};
    std::atomic<int> writeError_{0};
    std::thread thread_;
};

}  // namespace of_audio_detail
