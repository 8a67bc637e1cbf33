// Reports over/underflows counted on the audio thread from a low-rate thread of its own, so
// the audio thread never writes to the console.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace of_audio_detail {

class XrunReporter {
public:
    // Called off the audio thread with the number of xruns since the previous report.
    using Sink = std::function<void(std::uint64_t newXruns)>;

    XrunReporter() = default;
    XrunReporter(const XrunReporter&) = delete;
    XrunReporter& operator=(const XrunReporter&) = delete;
    ~XrunReporter() { stop(); }

    // Watches `counter` every `period` and calls `sink` when it has grown. `counter` must
    // outlive the reporter's run (until stop() returns).
    void start(const std::atomic<std::uint64_t>& counter, std::chrono::milliseconds period,
               Sink sink);
    // Ends the thread and reports what it had not reported yet. Idempotent.
    void stop();

private:
    void run();
    void reportNew();

    const std::atomic<std::uint64_t>* counter_ = nullptr;
    std::chrono::milliseconds period_{250};
    Sink sink_;
    std::uint64_t reported_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace of_audio_detail
