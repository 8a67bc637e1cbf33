/*
 * Measures each frame from one frameBegins() call to the next, so a frame is counted and written
 * only once its successor starts. The values kept at the previous call (clock time, scheduler
 * totals) are subtracted from the current ones, and updateDone() supplies the update time in
 * between. Counters and maxima build up for summary() whether or not a CSV file is open.
 */
#include "FrameTrace.h"

#include <algorithm>

FrameTrace::~FrameTrace() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool FrameTrace::open(const std::string& path) {
    // No path leaves file_ null: frameBegins() then writes no lines, but the summary still works.
    if (path.empty()) {
        return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        return false;
    }
    std::fprintf(file_,
                 "frame,at_ms,interval_ms,main_on_cpu_ms,main_waiting_for_cpu_ms,update_ms\n");
    return true;
}

// Reads the calling thread's running totals, in nanoseconds, and converts them to milliseconds. If
// the read fails both stay 0.
FrameTrace::Schedule FrameTrace::mainThreadSchedule() {
    Schedule s;
    if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long running = 0, waiting = 0;
        if (std::fscanf(f, "%llu %llu", &running, &waiting) == 2) {
            s.runningMs = static_cast<double>(running) / 1e6;
            s.waitingMs = static_cast<double>(waiting) / 1e6;
        }
        std::fclose(f);
    }
    return s;
}

void FrameTrace::restart() {
    // Two frame starts pass uncounted; the second sets origin_ and frameStart_ alike, so the first
    // counted frame has at_ms 0.
    warmUp_ = 2;
    frames_ = over_ = overOwnWork_ = overWaitingForCpu_ = overOther_ = 0;
    longestMs_ = longestUpdateMs_ = longestOwnMs_ = 0;
}

void FrameTrace::frameBegins() {
    const Clock::time_point now = Clock::now();
    const Schedule schedule = mainThreadSchedule();
    if (warmUp_ > 0) {
        --warmUp_;
        origin_ = now;
    } else {
        const double intervalMs =
            std::chrono::duration<double, std::milli>(now - frameStart_).count();
        const double onCpuMs = schedule.runningMs - atFrameStart_.runningMs;
        const double waitingMs = schedule.waitingMs - atFrameStart_.waitingMs;
        ++frames_;
        longestMs_ = std::max(longestMs_, intervalMs);
        // updateMs_ still holds the update of the frame now ending, as updateDone() has yet to run
        // for the new one.
        longestUpdateMs_ = std::max(longestUpdateMs_, updateMs_);
        longestOwnMs_ = std::max(longestOwnMs_, onCpuMs);
        // With a 16.7 ms period, a 40 ms frame is over: 20 ms on a CPU makes it own work, 5 ms on
        // and 18 ms waiting makes it waiting for a CPU.
        if (intervalMs > 2 * periodMs_) {
            ++over_;
            // The main thread's own work took more than a period of CPU: the garden's doing.
            // Otherwise it waited: for a CPU (another process had it), or for the drawing
            // threads, the X server or the pacing.
            if (onCpuMs > periodMs_) {
                ++overOwnWork_;
            } else if (waitingMs > periodMs_) {
                ++overWaitingForCpu_;
            } else {
                ++overOther_;
            }
        }
        if (file_ != nullptr) {
            std::fprintf(file_, "%llu,%.3f,%.3f,%.3f,%.3f,%.3f\n",
                         static_cast<unsigned long long>(frames_),
                         std::chrono::duration<double, std::milli>(frameStart_ - origin_).count(),
                         intervalMs, onCpuMs, waitingMs, updateMs_);
        }
    }
    // Reusing the one clock reading leaves no gap between successive intervals.
    frameStart_ = now;
    atFrameStart_ = schedule;
    updateStart_ = now;
}

void FrameTrace::updateDone() {
    updateMs_ = std::chrono::duration<double, std::milli>(Clock::now() - updateStart_).count();
}

std::string FrameTrace::summary() const {
    char line[512];
    std::snprintf(
        line, sizeof line,
        "frames %llu, over 2 periods (%.1f ms) %llu (the garden's own work %llu, "
        "waiting for a CPU %llu, waiting otherwise %llu), longest frame %.1f ms, "
        "longest main-thread CPU in a frame %.1f ms, longest update %.2f ms",
        static_cast<unsigned long long>(frames_), 2 * periodMs_,
        static_cast<unsigned long long>(over_), static_cast<unsigned long long>(overOwnWork_),
        static_cast<unsigned long long>(overWaitingForCpu_),
        static_cast<unsigned long long>(overOther_), longestMs_, longestOwnMs_, longestUpdateMs_);
    return line;
}
