// Saves screenshots on a thread of its own, so the frame that took one is not held up by the
// PNG compression (tens to hundreds of milliseconds); one at a time, in the order taken.
#pragma once

#include <ostream>
#include <string>
#include <thread>
#include <vector>

class ScreenshotSaver {
public:
    // Where each picture went, or why it did not, is one line on `notes`.
    explicit ScreenshotSaver(std::ostream& notes) : notes_(notes) {}
    ScreenshotSaver(const ScreenshotSaver&) = delete;
    ScreenshotSaver& operator=(const ScreenshotSaver&) = delete;
    ~ScreenshotSaver() { wait(); }

    // Writes the RGB rows (top first) as a new garden-YYYYMMDD-HHMMSS.png in directory, made if
    // missing, and notes where it went or why it did not. Waits for the previous picture first.
    void save(std::vector<unsigned char> rgb, int width, int height, std::string directory);
    // Returns once the picture being saved, if any, is written (or has failed).
    void wait();

private:
    std::ostream& notes_;
    std::thread worker_;
};
