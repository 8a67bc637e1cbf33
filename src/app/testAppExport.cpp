// Pictures and recordings: the F12 screenshot and the audio capture's end. Reports go to
// standard error; standard output keeps only the garden's own lines.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GardenPaths.h"
#include "ofScreenGrab.h"
#include "ofSoundCapture.h"
#include "testApp.h"

void testApp::saveScreenshot() {
    std::vector<unsigned char> rgb;
    int width = 0;
    int height = 0;
    if (!ofGrabScreenRgb(rgb, width, height)) {
        std::cerr << "garden: screenshot not saved: the frame could not be read back\n";
        return;
    }
    // Beside the file the garden is saved to, else the one it came from, else where it
    // would be saved by default.
    std::string gardenFile = gardenFilePath();
    if (gardenFile.empty()) {
        gardenFile = files_.openPath.empty() ? defaultGardenFilePath() : files_.openPath;
    }
    if (gardenFile.empty()) {
        std::cerr << "garden: screenshot not saved: no directory for it (HOME and "
                     "XDG_DATA_HOME are unset)\n";
        return;
    }
    screenshots_.save(std::move(rgb), width, height, directoryOf(gardenFile));
}

void testApp::waitForScreenshots() {
    screenshots_.wait();
}

void testApp::captureAudioTo(std::unique_ptr<ofSoundCapture> capture) {
    capture_ = std::move(capture);
}

void testApp::finishAudioCapture() {
    if (capture_ == nullptr) {
        return;
    }
    std::string error;
    const bool finished = capture_->stop(&error);
    char seconds[32];
    std::snprintf(
        seconds, sizeof seconds, "%.2f",
        static_cast<double>(capture_->framesWritten()) / std::max(capture_->sampleRate(), 1));
    if (!finished) {
        std::cerr << "garden: audio capture to " << capture_->path() << " failed: " << error
                  << "\n";
    } else {
        std::cerr << "garden: audio capture: " << seconds << " s written to " << capture_->path()
                  << "\n";
    }
    if (capture_->framesDropped() > 0) {
        std::cerr << "garden: audio capture: " << capture_->framesDropped()
                  << " frames dropped (the writer fell behind)\n";
    }
    capture_.reset();
}
