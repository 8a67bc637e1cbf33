// What the garden exports while it runs: F12 screenshots, saved beside the garden file on a
// thread of their own, and the audio capture of everything mixed. Reports go to `notes`.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "ScreenshotSaver.h"

class ofSoundCapture;

class GardenExports {
public:
    explicit GardenExports(std::ostream& notes);
    ~GardenExports();
    GardenExports(const GardenExports&) = delete;
    GardenExports& operator=(const GardenExports&) = delete;

    // F12: the next frame, once drawn, is taken (takeScreenshotRequest says so once).
    void requestScreenshot() { screenshotRequested_ = true; }
    bool takeScreenshotRequest();
    // Reads the frame back and hands it to the saver for a PNG in the directory of
    // `besideFile`; a frame that cannot be read, or no file to go beside, is one note.
    void saveScreenshot(const std::string& besideFile);
    // Returns once the screenshot being written, if any, is in its file.
    void waitForScreenshots() { screenshots_.wait(); }

    // Everything written from now on also goes to this started capture. Set before the
    // audio thread runs.
    void captureAudioTo(std::unique_ptr<ofSoundCapture> capture);
    // Audio thread: the mixed buffer, into the capture if there is one.
    void writeAudio(const float* output, int bufferSize, int nChannels);
    // Writes what is left of the capture and notes what it holds.
    void finishAudioCapture();

private:
    std::ostream& notes_;
    bool screenshotRequested_ = false;
    ScreenshotSaver screenshots_;
    std::unique_ptr<ofSoundCapture> capture_;  // read by the audio thread; set before it runs
};
