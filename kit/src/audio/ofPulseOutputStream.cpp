// The writer thread renders a buffer and hands it to pa_simple_write, which blocks while the
// server's queue is full: that wait paces the callback, as in RtAudio's PulseAudio backend.
#include "ofPulseOutputStream.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sched.h>

namespace ofAudioDetail {

bool PulseOutputStream::open(const std::string& sink, const std::string& streamName,
                             const PulseStreamFormat& format, OutputCallback& callback,
                             std::string* error) {
    close();
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32NE;
    sampleFormat.rate = format.sampleRate;
    sampleFormat.channels = static_cast<uint8_t>(format.channels);

    const uint32_t bufferBytes =
        format.bufferFrames * static_cast<uint32_t>(format.channels) * sizeof(float);
    // As RtAudio 5.2 asks: the queue capped at the buffers wanted, the rest left to the server.
    pa_buffer_attr attr{};
    attr.maxlength = bufferBytes * format.numberOfBuffers;
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);

    int code = 0;
    stream_ = pa_simple_new(nullptr, streamName.c_str(), PA_STREAM_PLAYBACK,
                            sink.empty() ? nullptr : sink.c_str(), streamName.c_str(),
                            &sampleFormat, nullptr, &attr, &code);
    if (stream_ == nullptr) {
        if (error != nullptr) {
            *error = std::string("PulseAudio: ") + pa_strerror(code);
        }
        return false;
    }
    callback_ = &callback;
    format_ = format;
    buffer_.assign(static_cast<size_t>(format.bufferFrames) * static_cast<size_t>(format.channels),
                   0.0f);
    writeError_.store(0, std::memory_order_relaxed);
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { run(); });
    return true;
}

std::string PulseOutputStream::close() {
    if (thread_.joinable()) {
        running_.store(false, std::memory_order_release);
        thread_.join();
    }
    std::string failure;
    if (stream_ != nullptr) {
        int ignored = 0;
        pa_simple_flush(stream_, &ignored);
        pa_simple_free(stream_);
        stream_ = nullptr;
    }
    const int code = writeError_.exchange(0, std::memory_order_relaxed);
    if (code != 0) {
        failure = std::string("PulseAudio write failed: ") + pa_strerror(code);
    }
    callback_ = nullptr;
    return failure;
}

void PulseOutputStream::run() {
    if (format_.realtime) {
        // Ordinary users often may not; the stream then runs at normal priority.
        sched_param param{};
        param.sched_priority = format_.priority;
        pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    }
    const int frames = static_cast<int>(format_.bufferFrames);
    const size_t bytes = buffer_.size() * sizeof(float);
    while (running_.load(std::memory_order_acquire)) {
        callback_->render(buffer_.data(), frames, false);
        int code = 0;
        if (pa_simple_write(stream_, buffer_.data(), bytes, &code) < 0) {
            writeError_.store(code != 0 ? code : PA_ERR_UNKNOWN, std::memory_order_relaxed);
            return;
        }
    }
}

}  // namespace ofAudioDetail
