// Audio-thread buffer handling for the output stream: denormal mode, zero-fill, counting.
#include "ofSoundStreamCallback.h"

#include <algorithm>

#include "ofBaseApp.h"

#if defined(__x86_64__) || defined(__i386__) || defined(__SSE__)
#include <xmmintrin.h>
#define OF_AUDIO_SSE_CSR 1
#endif

namespace ofAudioDetail {

namespace {
#if defined(OF_AUDIO_SSE_CSR)
// MXCSR bit 15 flushes denormal results to zero, bit 6 treats denormal inputs as zero.
constexpr unsigned kFtzDaz = 0x8000u | 0x0040u;
#elif defined(__aarch64__)
constexpr unsigned long kFpcrFz = 1ul << 24;
unsigned long readFpcr() {
    unsigned long v;
    asm volatile("mrs %0, fpcr" : "=r"(v));
    return v;
}
#endif
}  // namespace

bool enableDenormalFlushing() {
#if defined(OF_AUDIO_SSE_CSR)
    _mm_setcsr(_mm_getcsr() | kFtzDaz);
    return true;
#elif defined(__aarch64__)
    unsigned long v = readFpcr() | kFpcrFz;
    asm volatile("msr fpcr, %0" : : "r"(v));
    return true;
#else
    return false;
#endif
}

bool denormalFlushingEnabled() {
#if defined(OF_AUDIO_SSE_CSR)
    return (_mm_getcsr() & kFtzDaz) == kFtzDaz;
#elif defined(__aarch64__)
    return (readFpcr() & kFpcrFz) != 0;
#else
    return false;
#endif
}

void OutputCallback::prepare(ofBaseSoundOutput* receiver, int nChannels) {
    receiver_ = receiver;
    channels_ = nChannels;
    denormalsFlushed_ = false;
    counters_.buffers.store(0, std::memory_order_relaxed);
    counters_.xruns.store(0, std::memory_order_relaxed);
}

void OutputCallback::render(float* out, int nFrames, bool xrun) noexcept {
    if (!denormalsFlushed_) {
        enableDenormalFlushing();
        denormalsFlushed_ = true;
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

}  // namespace ofAudioDetail
