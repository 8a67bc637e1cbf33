// The low-rate thread that turns the audio thread's xrun count into log lines.
#include "ofXrunReporter.h"

#include <utility>

namespace of_audio_detail {

void XrunReporter::start(const std::atomic<std::uint64_t>& counter,
                         std::chrono::milliseconds period, Sink sink) {
    // A running thread reads these fields without the lock, so it must end before they change;
    // assigning to a joinable std::thread would also terminate the program.
    stop();
    counter_ = &counter;
    period_ = period;
    sink_ = std::move(sink);
    // Earlier xruns are the baseline: starting at 5 and later reading 8 reports 3.
    reported_ = counter.load(std::memory_order_relaxed);
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void XrunReporter::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Runs after the join, so nothing else touches reported_, and before counter_ is cleared,
    // which reportNew() dereferences.
    reportNew();
    counter_ = nullptr;
    sink_ = nullptr;
}

void XrunReporter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
        // Unlocked so that a slow sink doesn't hold up stop() at the mutex.
        lock.unlock();
        reportNew();
        lock.lock();
    }
}

void XrunReporter::reportNew() {
    const std::uint64_t now = counter_->load(std::memory_order_relaxed);
    if (now > reported_) {
        const std::uint64_t fresh = now - reported_;
        reported_ = now;
        if (sink_) {
            sink_(fresh);
        }
    }
}

}  // namespace of_audio_detail
