#include "OfflineAudio.h"

#include <algorithm>

#include "ofDenormals.h"

OfflineAudio::OfflineAudio(ofBaseSoundOutput& source, Sink sink)
    : source_(source),
      sink_(std::move(sink)),
      buffer_(static_cast<size_t>(kBufferFrames) * kChannels) {}

int64_t OfflineAudio::buffersFor(int64_t micros) {
    if (micros <= 0) {
        return 0;
    }
    const int64_t samples = micros * kSampleRate / 1000000;
    return (samples + kBufferFrames - 1) / kBufferFrames;
}

bool OfflineAudio::renderUntil(int64_t micros) {
    if (failed_) {
        return false;
    }
    const int64_t due = buffersFor(micros);
    if (rendered_ >= due) {
        return true;
    }
    // As on the audio thread, so the voices' filters decay the same way; the garden's own
    // arithmetic on this thread keeps its mode outside the scope.
    ofDenormalFlushScope flush;
    while (rendered_ < due) {
        std::fill(buffer_.begin(), buffer_.end(), 0.0f);
        source_.audioOut(buffer_.data(), kBufferFrames, kChannels);
        ++rendered_;
        if (!sink_(buffer_.data(), kBufferFrames)) {
            failed_ = true;
            return false;
        }
    }
    return true;
}
