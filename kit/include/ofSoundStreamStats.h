// What the output stream opened and how it has run: for tests, benchmarks and diagnostics.
#pragma once

#include <cstdint>
#include <string>

struct ofSoundStreamStats {
    bool open = false;          // a stream is open and running now
    std::string api;            // audio layer in use, e.g. "pulse" or "alsa"
    std::string deviceName;     // the default output device that was opened
    unsigned sampleRate = 0;    // Hz
    unsigned bufferFrames = 0;  // frames per callback as granted by the audio layer
    unsigned numberOfBuffers = 0;
    int channels = 0;
    // Since the last ofSoundStreamSetup call; kept after ofSoundStreamClose.
    std::uint64_t buffersDelivered = 0;  // buffers handed to audioOut
    std::uint64_t xruns = 0;  // buffers the audio layer flagged as over/underflow (JACK, ALSA)
    // PulseAudio: the server's notices that the sink ran out of our data (one per gap).
    std::uint64_t underflows = 0;
    bool realtime = false;  // the audio thread got real-time priority (known once it ran)
};

// A consistent-enough snapshot (the counters are read atomically, one after the other).
ofSoundStreamStats ofSoundStreamGetStats();
