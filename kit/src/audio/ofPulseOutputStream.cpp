// The writer thread connects the stream and runs its main loop: whenever the server has room
// for a whole buffer it renders one and writes it, then sleeps until the server asks for more
// or reports an underflow. That wait paces the callback, as the blocking writes of RtAudio's
// PulseAudio backend do. The queue it asks for depends on the priority it got.
#include "ofPulseOutputStream.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "ofAudioPriority.h"
#include "ofRtkit.h"

namespace of_audio_detail {

namespace {
void onUnderflow(pa_stream* /*stream*/, void* user) {
    static_cast<OutputCallback*>(user)->countUnderflow();
}

// Dispatches events until ready() or failed() holds; false on failure.
template <typename Ready, typename Failed>
bool iterateUntil(pa_mainloop* loop, Ready ready, Failed failed) {
    while (!ready()) {
        if (failed() || pa_mainloop_iterate(loop, 1, nullptr) < 0) {
            return false;
        }
    }
    return true;
}
}  // namespace

bool PulseOutputStream::open(const std::string& sink, const std::string& streamName,
                             const PulseStreamFormat& format, OutputCallback& callback,
                             std::string* error) {
    close();
    callback_ = &callback;
    format_ = format;
    buffer_.assign(static_cast<size_t>(format.bufferFrames) * static_cast<size_t>(format.channels),
                   0.0f);
    writeError_.store(0, std::memory_order_relaxed);
    running_.store(true, std::memory_order_release);
    std::promise<std::string> opened;
    std::future<std::string> outcome = opened.get_future();
    thread_ = std::thread([this, sink, streamName, opened = std::move(opened)]() mutable {
        run(sink, streamName, opened);
    });
    const std::string failure = outcome.get();
    if (failure.empty()) {
        return true;
    }
    thread_.join();
    release();
    callback_ = nullptr;
    running_.store(false, std::memory_order_relaxed);
    if (error != nullptr) {
        *error = failure;
    }
    return false;
}

bool PulseOutputStream::connect(const std::string& sink, const std::string& streamName,
                                std::string* error) {
    auto fail = [&](int code) {
        if (error != nullptr) {
            *error = std::string("PulseAudio: ") + pa_strerror(code);
        }
        return false;
    };
    loop_ = pa_mainloop_new();
    if (loop_ == nullptr) {
        return fail(PA_ERR_INTERNAL);
    }
    context_ = pa_context_new(pa_mainloop_get_api(loop_), streamName.c_str());
    if (context_ == nullptr) {
        return fail(PA_ERR_INTERNAL);
    }
    // The same connection pa_simple makes: autospawn as client.conf says.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
        !iterateUntil(
            loop_, [&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
            [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); })) {
        return fail(pa_context_errno(context_));
    }

    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32NE;
    sampleFormat.rate = format_.sampleRate;
    sampleFormat.channels = static_cast<uint8_t>(format_.channels);
    stream_ = pa_stream_new(context_, streamName.c_str(), &sampleFormat, nullptr);
    if (stream_ == nullptr) {
        return fail(pa_context_errno(context_));
    }
    pa_stream_set_underflow_callback(stream_, &onUnderflow, callback_);

    const uint32_t bufferBytes =
        format_.bufferFrames * static_cast<uint32_t>(format_.channels) * sizeof(float);
    // As RtAudio 5.2 asks: the queue capped at the buffers wanted, the rest left to the server.
    // A queue that moves is capped at its most, its target length the depth wanted.
    pa_buffer_attr attr{};
    const bool moves = format_.wantedBuffers != nullptr;
    attr.maxlength = bufferBytes * (moves ? format_.mostBuffers : queuedBuffers_.load());
    attr.tlength = moves ? bufferBytes * queuedBuffers_.load() : static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    // A queue that moves asks for whole buffers. Left to the server, requests came in three
    // quarters of one, and a buffer is written only once a whole one fits: at 3 buffers the
    // queue ran down to a buffer and a quarter before each write, and the server reported an
    // underflow in each of 9 soaks of 30 s (in 6 of 17 asking for whole buffers).
    attr.minreq = moves ? bufferBytes : static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, sink.empty() ? nullptr : sink.c_str(), &attr, flags,
                                   nullptr, nullptr) < 0 ||
        !iterateUntil(
            loop_, [&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
            [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); })) {
        return fail(pa_context_errno(context_));
    }
    return true;
}

std::string PulseOutputStream::close() {
    if (thread_.joinable()) {
        running_.store(false, std::memory_order_release);
        pa_mainloop_wakeup(loop_);
        thread_.join();
    }
    release();  // disconnecting drops what is still queued
    std::string failure;
    const int code = writeError_.exchange(0, std::memory_order_relaxed);
    if (code != 0) {
        failure = std::string("PulseAudio write failed: ") + pa_strerror(code);
    }
    callback_ = nullptr;
    return failure;
}

void PulseOutputStream::release() {
    if (stream_ != nullptr) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (loop_ != nullptr) {
        pa_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

bool PulseOutputStream::writeWhatFits() {
    const int frames = static_cast<int>(format_.bufferFrames);
    const size_t bytes = buffer_.size() * sizeof(float);
    while (running_.load(std::memory_order_acquire)) {
        const size_t room = pa_stream_writable_size(stream_);
        if (room == static_cast<size_t>(-1)) {
            return false;
        }
        if (room < bytes) {
            return true;
        }
        callback_->render(buffer_.data(), frames, false);
        if (pa_stream_write(stream_, buffer_.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return false;
        }
    }
    return true;
}

unsigned PulseOutputStream::wantedQueue() const {
    return std::clamp(format_.wantedBuffers->load(std::memory_order_relaxed), format_.fewestBuffers,
                      format_.mostBuffers);
}

// The server keeps the stream at its new target length from then on: a shorter one is reached
// as the queue plays down, a longer one asks for more at once.
void PulseOutputStream::followWantedQueue() {
    if (format_.wantedBuffers == nullptr) {
        return;
    }
    const unsigned wanted = wantedQueue();
    if (wanted == queuedBuffers_.load(std::memory_order_relaxed)) {
        return;
    }
    const uint32_t bufferBytes =
        format_.bufferFrames * static_cast<uint32_t>(format_.channels) * sizeof(float);
    pa_buffer_attr attr{};
    attr.maxlength = bufferBytes * format_.mostBuffers;
    attr.tlength = bufferBytes * wanted;
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = bufferBytes;
    attr.fragsize = static_cast<uint32_t>(-1);
    if (pa_operation* asked = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) {
        pa_operation_unref(asked);
    }
    queuedBuffers_.store(wanted, std::memory_order_relaxed);
}

void PulseOutputStream::run(const std::string& sink, const std::string& streamName,
                            std::promise<std::string>& opened) {
    ofMarkAudioThread();
    bool realtime = false;
    if (format_.realtime) {
        // Ordinary users often may not themselves; on a desktop rtkit may grant it. Without
        // it the stream runs at normal priority.
        sched_param param{};
        param.sched_priority = format_.priority;
        realtime = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0 ||
                   ofRequestRealtimeFromRtkit(gettid(), format_.priority);
    }
    if (!realtime) {
        ofRequestPromptSlices();
    }
    queuedBuffers_ = format_.wantedBuffers != nullptr ? wantedQueue()
                     : realtime                       ? format_.numberOfBuffers
                                : std::max(format_.numberOfBuffers, format_.buffersWithoutRealtime);
    std::string failure;
    const bool connected = connect(sink, streamName, &failure);
    opened.set_value(connected ? std::string() : failure);
    if (!connected) {
        return;
    }
    while (running_.load(std::memory_order_acquire)) {
        followWantedQueue();
        if (!writeWhatFits() || pa_mainloop_iterate(loop_, 1, nullptr) < 0) {
            const int code = pa_context_errno(context_);
            writeError_.store(code != 0 ? code : PA_ERR_UNKNOWN, std::memory_order_relaxed);
            return;
        }
    }
}

}  // namespace of_audio_detail
