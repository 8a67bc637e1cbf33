// A rendering's progress on standard error: frames done, of how many, and the time left at the
// pace so far. On a terminal one line is rewritten in place a few times a second; elsewhere (a
// log file) a line is added at every tenth of the way.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

class RenderProgress {
public:
    RenderProgress(std::ostream& out, std::string label, size_t total, bool terminal);

    // After `done` of the total frames.
    void update(size_t done);
    // Ends the line (the last frame's count stays on screen).
    void finish();

    // "frame 120 of 3600, 1:05 left": the time left at the pace of the elapsed seconds.
    static std::string line(size_t done, size_t total, double elapsedSeconds);

private:
    using Clock = std::chrono::steady_clock;
    void show(size_t done);

    std::ostream& out_;
    std::string label_;
    size_t total_;
    bool terminal_;
    Clock::time_point start_;
    Clock::time_point lastShown_;
    size_t lastTenth_ = 0;
    size_t done_ = 0;
    bool shown_ = false;
    bool finished_ = false;
};
