/*
 * Passes one job at a time to a single thread through a pointer guarded by the mutex: the caller
 * sets it, the thread clears it after the run, and the caller waits for that.
 */
#include "StepWorker.h"

#include <system_error>

StepWorker& StepWorker::shared() {
    static StepWorker worker;
    return worker;
}

StepWorker::StepWorker() {
    // An unknown core count is reported as 0, so it too means no worker.
    if (std::thread::hardware_concurrency() < 2) {
        return;
    }
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
        // No thread to be had: every step runs on the main thread alone.
    }
}

StepWorker::~StepWorker() {
    if (!thread_.joinable()) {
        return;
    }
    {
        // Set under the lock, or the worker could test the flag, miss the notify and sleep on,
        // hanging the join.
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StepWorker::runBeside(const std::function<void()>& here, const std::function<void()>& there) {
    if (!thread_.joinable()) {
        here();
        there();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &there;
    }
    wake_.notify_one();
    here();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return job_ == nullptr; });
}

void StepWorker::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || job_ != nullptr; });
        if (quit_) {
            return;
        }
        const std::function<void()>* job = job_;
        // Unlocked, the job runs beside `here`; job_ stays set until it ends.
        lock.unlock();
        (*job)();
        lock.lock();
        job_ = nullptr;
        done_.notify_one();
    }
}
