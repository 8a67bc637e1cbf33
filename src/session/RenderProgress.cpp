/*
 * Writes progress to a stream, as one terminal line rewritten at intervals or as a log line at
 * each new tenth. update() decides whether a frame is worth showing, show() adds the time since
 * construction, and line() makes the text.
 */
#include "RenderProgress.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr auto kTerminalInterval = std::chrono::milliseconds(250);

}  // namespace

RenderProgress::RenderProgress(std::ostream& out, std::string label, size_t total, bool terminal)
    : out_(out),
      label_(std::move(label)),
      total_(total),
      terminal_(terminal),
      start_(Clock::now()),
      lastShown_(start_) {}

std::string RenderProgress::line(size_t done, size_t total, double elapsedSeconds) {
    std::string text = "frame " + std::to_string(done) + " of " + std::to_string(total);
    // Zero done would divide by zero, and done above total would wrap the unsigned subtraction.
    if (done == 0 || done > total || elapsedSeconds < 0) {
        return text;
    }
    // 120 of 3600 frames after 2.25 s: 2.25 * 3480 / 120 = 65.25, shown as 1:05.
    const double left = elapsedSeconds * static_cast<double>(total - done) / done;
    const long seconds = std::lround(left);
    char clock[48];
    std::snprintf(clock, sizeof clock, ", %ld:%02ld left", seconds / 60, seconds % 60);
    return text + clock;
}

void RenderProgress::show(size_t done) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    out_ << (terminal_ ? "\r" : "") << label_ << line(done, total_, elapsed)
         << (terminal_ ? "\033[K" : "\n") << std::flush;
    shown_ = true;
}

void RenderProgress::update(size_t done) {
    done_ = done;
    if (terminal_) {
        const Clock::time_point now = Clock::now();
        // The last frame skips the interval, so the full count is always shown.
        if (done == total_ || now - lastShown_ >= kTerminalInterval) {
            lastShown_ = now;
            show(done);
        }
        return;
    }
    // With 25 frames, frame 3 gives 30 / 25 = 1, the first line.
    const size_t tenth = total_ == 0 ? 10 : done * 10 / total_;
    if (tenth > lastTenth_) {
        lastTenth_ = tenth;
        show(done);
    }
}

void RenderProgress::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (terminal_ && shown_) {
        out_ << "\n" << std::flush;
    }
}
