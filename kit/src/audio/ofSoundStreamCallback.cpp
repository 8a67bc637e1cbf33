// Audio-thread buffer handling for the output stream: denormal mode, zero-fill, counting.
#include "ofSoundStreamCallback.h"

#include <sched.h>

#include <algorithm>

#include "ofBaseApp.h"
#include "ofDenormals.h"

namespace of_audio_detail {

void OutputCallback::prepare(ofBaseSoundOutput* receiver, int nChannels) {
    receiver_ = receiver;
    channels_ = nChannels;
    denormalsFlushed_ = false;
    counters_.buffers.store(0, std::memory_order_relaxed);
    counters_.xruns.store(0, std::memory_order_relaxed);
    counters_.underflows.store(0, std::memory_order_relaxed);
    counters_.realtime.store(false, std::memory_order_relaxed);
}

void OutputCallback::render(float* out, int nFrames, bool xrun) noexcept {
    if (!denormalsFlushed_) {
        ofEnableDenormalFlushing();
        denormalsFlushed_ = true;
        // Once per stream: whether the audio layer got the real-time priority it asked for.
        const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        counters_.realtime.store(policy == SCHED_FIFO || policy == SCHED_RR,
                                 std::memory_order_relaxed);
    }
    if (xrun) {
        counters_.xruns.fetch_add(1, std::memory_order_relaxed);
    }
    if (out != nullptr && nFrames > 0 && channels_ > 0) {
        // Receivers may add into the buffer, and one that writes nothing must give silence.
        std::fill_n(out, static_cast<long>(nFrames) * channels_, 0.0f);
        if (receiver_ != nullptr) {
            receiver_->audioOut(out, nFrames, channels_);
        }
    }
    // Counted after the receiver returns, so a reader that sees N buffers knows N were written.
    counters_.buffers.fetch_add(1, std::memory_order_release);
}

}  // namespace of_audio_detail
