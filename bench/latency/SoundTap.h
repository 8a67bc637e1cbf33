// Records a sound server's source (a null sink's monitor) on a thread of its own and keeps every
// sample with the CLOCK_MONOTONIC time at which it was played.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

class SoundTap {
public:
    static constexpr unsigned kRate = 44100;
    static constexpr size_t kBlock = 256;  // samples per read: one of the garden's buffers

    // Connects to the server in PULSE_SERVER (or the default) and records SOURCE, mono float.
    // Throws std::runtime_error naming the source when it cannot.
    explicit SoundTap(const std::string& source);
    ~SoundTap();
    SoundTap(const SoundTap&) = delete;
    SoundTap& operator=(const SoundTap&) = delete;

    // A copy of the samples [from, to) recorded so far (fewer when not all are in yet).
    std::vector<float> samples(size_t from, size_t to) const;
    size_t size() const;
    // The index of the sample played at the monotonic time (ns): past size() while that sample
    // is still on its way, 0 for a time before the recording.
    size_t indexAt(int64_t monotonicNs) const;
    // When sample index was played, in monotonic ns.
    int64_t timeOf(size_t index) const;
    // Median record latency the server reported (what was subtracted), in ms.
    double medianReportedLatencyMs() const;
    // True once the reader thread stopped on an error.
    bool failed() const { return failed_.load(); }

private:
    void readLoop();
    int64_t offsetNear(size_t index) const;

    pa_simple* stream_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    // Per block read: the monotonic time of sample 0 as that read saw it (ns). Reads come late,
    // never early, so the smallest of the neighbouring offsets is the truest.
    std::vector<int64_t> blockOffsets_;
    std::vector<double> reportedLatencyMs_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::thread reader_;
};

int64_t monotonicNs();
