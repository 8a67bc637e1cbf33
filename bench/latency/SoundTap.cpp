/*
 * Records a PulseAudio source on a reader thread and ties sample indices to the monotonic clock.
 * Each block read appends its samples, one estimate of when sample 0 was played and the latency
 * the server reported. Queries run on the caller's thread and turn an index into a time, or back,
 * through the estimates near it. One mutex guards the three vectors, while the stop and failure
 * flags are atomic.
 */
#include "SoundTap.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

namespace {
constexpr int64_t kNsPerSample = 1000000000 / static_cast<int64_t>(SoundTap::kRate);
// Multiplying before dividing keeps the rounding below one nanosecond however large the count:
// 44100 samples give exactly 1000000000.
int64_t samplesToNs(size_t count) {
    return static_cast<int64_t>(count) * 1000000000 / static_cast<int64_t>(SoundTap::kRate);
}
// Offsets are compared over this many blocks either side (about 0.7 s).
constexpr size_t kOffsetSpan = 120;
}  // namespace

SoundTap::SoundTap(const std::string& source) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32LE;
    sampleFormat.rate = kRate;
    sampleFormat.channels = 1;
    pa_buffer_attr attr{};
    // The value -1 asks the server for its default. fragsize is the field that matters for
    // recording: one block, 256 * 4 = 1024 bytes, keeps delivery in small pieces.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(kBlock * sizeof(float));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "latency-probe", PA_STREAM_RECORD, source.c_str(),
                            "latency probe", &sampleFormat, nullptr, &attr, &error);
    if (stream_ == nullptr) {
        throw std::runtime_error("cannot record '" + source + "': " + pa_strerror(error));
    }
    // Started last, so the reader finds an open stream and the throw above leaves no thread to
    // join.
    reader_ = std::thread([this] { readLoop(); });
}

SoundTap::~SoundTap() {
    stop_ = true;
    // The reader uses stream_, so it must have ended before the stream is freed. Joining may wait
    // for a read in progress to return.
    reader_.join();
    pa_simple_free(stream_);
}

void SoundTap::readLoop() {
    std::vector<float> block(kBlock);
    while (!stop_.load()) {
        int error = 0;
        // The blocking read stays outside the lock, so queries are not held up while a block
        // fills.
        if (pa_simple_read(stream_, block.data(), block.size() * sizeof(float), &error) < 0) {
            failed_ = true;
            return;
        }
        const int64_t readAt = monotonicNs();
        const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t first = samples_.size();
        samples_.insert(samples_.end(), block.begin(), block.end());
        // The block's last sample was played the reported latency before it was read.
        const int64_t lastPlayed = readAt - static_cast<int64_t>(latency) * 1000;
        // For the first block the last index is 255, which is 5782312 ns after sample 0, so that
        // much is taken off.
        blockOffsets_.push_back(lastPlayed - samplesToNs(first + kBlock - 1));
        reportedLatencyMs_.push_back(static_cast<double>(latency) / 1000.0);
    }
}

// The caller must hold mutex_. For index 256000 the block is 1000 and blocks 880 to 1120 are
// searched. An index too far past the recording falls back to the newest offset, or to 0 before
// the first read.
int64_t SoundTap::offsetNear(size_t index) const {
    const size_t block = index / kBlock;
    const size_t lo = block > kOffsetSpan ? block - kOffsetSpan : 0;
    const size_t hi = std::min(blockOffsets_.size(), block + kOffsetSpan + 1);
    if (lo >= hi) {
        return blockOffsets_.empty() ? 0 : blockOffsets_.back();
    }
    return *std::min_element(blockOffsets_.begin() + static_cast<std::ptrdiff_t>(lo),
                             blockOffsets_.begin() + static_cast<std::ptrdiff_t>(hi));
}

std::vector<float> SoundTap::samples(size_t from, size_t to) const {
    std::lock_guard<std::mutex> lock(mutex_);
    to = std::min(to, samples_.size());
    if (from >= to) {
        return {};
    }
    return std::vector<float>(samples_.begin() + static_cast<std::ptrdiff_t>(from),
                              samples_.begin() + static_cast<std::ptrdiff_t>(to));
}

size_t SoundTap::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
}

int64_t SoundTap::timeOf(size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return offsetNear(index) + samplesToNs(index);
}

size_t SoundTap::indexAt(int64_t monotonicNs) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (samples_.empty()) {
        return 0;
    }
    // The index is what is sought, so the offset comes from the newest blocks.
    const int64_t guess = (monotonicNs - offsetNear(samples_.size() - 1)) / kNsPerSample;
    return guess <= 0 ? 0 : static_cast<size_t>(guess);
}

double SoundTap::medianReportedLatencyMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reportedLatencyMs_.empty()) {
        return 0;
    }
    // nth_element reorders its input, so it works on a copy and the reader's history keeps its
    // order.
    std::vector<double> sorted = reportedLatencyMs_;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
}
