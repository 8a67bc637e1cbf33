// A second thread for the large growth steps: it takes one stretch of a step while the main
// thread builds the other. One for the process; main thread only.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class StepWorker {
public:
    static StepWorker& shared();

    StepWorker(const StepWorker&) = delete;
    StepWorker& operator=(const StepWorker&) = delete;
    ~StepWorker();

    // Runs `there` on the worker and `here` on the calling thread; returns when both are
    // done. Without a worker (one core, or no thread to be had) it runs both here.
    void runBeside(const std::function<void()>& here, const std::function<void()>& there);

private:
    StepWorker();
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void()>* job_ = nullptr;
    bool quit_ = false;
    std::thread thread_;
};
