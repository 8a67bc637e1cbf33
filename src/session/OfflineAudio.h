// A replay's sound made without a device: after each frame, the buffers the recorded frame
// times call for, mixed by calling the garden's audioOut on the calling thread, one after
// another as the audio thread would, and handed to a sink (a WAV file).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ofBaseApp.h"
#include "ofSoundStream.h"

class OfflineAudio {
public:
    static constexpr int kSampleRate = ofSoundStreamSampleRate;
    static constexpr int kBufferFrames = 256;
    static constexpr int kChannels = 2;
    // Takes one buffer of interleaved stereo; false stops the rendering (a write failed).
    using Sink = std::function<bool(const float* samples, int frames)>;

    OfflineAudio(ofBaseSoundOutput& source, Sink sink);

    // Mixes every buffer needed to cover the first `micros` microseconds of the session.
    bool renderUntil(int64_t micros);
    int64_t buffersRendered() const { return rendered_; }
    // Buffers that cover `micros` microseconds: whole buffers, the last one partly past it.
    static int64_t buffersFor(int64_t micros);

private:
    ofBaseSoundOutput& source_;
    Sink sink_;
    std::vector<float> buffer_;
    int64_t rendered_ = 0;
    bool failed_ = false;
};
