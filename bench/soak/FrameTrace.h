// The soak's frame-time trace: for each frame, the time since the one before and how the main
// thread spent it (on a CPU, waiting for one, in the garden's update), one CSV line a frame,
// and a summary of the frames longer than two periods by what held them up.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class FrameTrace {
public:
    using Clock = std::chrono::steady_clock;

    explicit FrameTrace(double periodMs) : periodMs_(periodMs) {}
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;
    ~FrameTrace();

    // Lines go to `path` ("" for none); false when it cannot be written.
    bool open(const std::string& path);
    // On the main thread: at the start of a frame's update, and once the garden's update
    // (growth, autosave snapshot, audio scene) is done.
    void frameBegins();
    void updateDone();
    // Frames from the second on count: the planting before is not the soak, and the first
    // frame sends the planted garden to the GPU and builds the shaders.
    void restart();

    // "frames N, over 2 periods M (garden's own work A, waiting for a CPU B, other C), ...".
    std::string summary() const;

private:
    struct Schedule {
        double runningMs = 0, waitingMs = 0;
    };
    static Schedule mainThreadSchedule();

    double periodMs_;
    std::FILE* file_ = nullptr;
    int warmUp_ = 1;  // frame starts before the first counted frame
    Clock::time_point origin_, frameStart_, updateStart_;
    Schedule atFrameStart_;
    double updateMs_ = 0;
    uint64_t frames_ = 0, over_ = 0, overOwnWork_ = 0, overWaitingForCpu_ = 0, overOther_ = 0;
    double longestMs_ = 0, longestUpdateMs_ = 0, longestOwnMs_ = 0;
};
