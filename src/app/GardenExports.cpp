/*
 * Turns a running garden into files: frames read back from the screen go to the screenshot saver,
 * and mixed audio goes to a capture owned here. A screenshot request is a flag that its reader
 * clears, so one request yields one picture. The capture has to be handed over before the first
 * write and finished after the last, because finishing destroys it.
 */
#include "GardenExports.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "GardenPaths.h"
#include "ofScreenGrab.h"
#include "ofSoundCapture.h"

GardenExports::GardenExports(std::ostream& notes) : notes_(notes), screenshots_(notes) {}

// Defined here because the header only declares ofSoundCapture, and deleting the capture needs the
// complete type.
GardenExports::~GardenExports() = default;

bool GardenExports::takeScreenshotRequest() {
    const bool requested = screenshotRequested_;
    screenshotRequested_ = false;
    return requested;
}

void GardenExports::saveScreenshot(const std::string& besideFile) {
    std::vector<unsigned char> rgb;
    int width = 0;
    int height = 0;
    if (!ofGrabScreenRgb(rgb, width, height)) {
        notes_ << "garden: screenshot not saved: the frame could not be read back\n";
        return;
    }
    if (besideFile.empty()) {
        notes_ << "garden: screenshot not saved: no directory for it (HOME and "
                  "XDG_DATA_HOME are unset)\n";
        return;
    }
    screenshots_.save(std::move(rgb), width, height, directoryOf(besideFile));
}

void GardenExports::captureAudioTo(std::unique_ptr<ofSoundCapture> capture) {
    capture_ = std::move(capture);
}

void GardenExports::writeAudio(const float* output, int bufferSize, int nChannels) {
    if (capture_ != nullptr) {
        capture_->write(output, bufferSize, nChannels);
    }
}

void GardenExports::finishAudioCapture() {
    if (capture_ == nullptr) {
        return;
    }
    std::string error;
    const bool finished = capture_->stop(&error);
    char seconds[32];
    // 96000 frames at 48000 Hz give "2.00"; a rate of 0 is taken as 1 to avoid dividing by zero.
    std::snprintf(
        seconds, sizeof seconds, "%.2f",
        static_cast<double>(capture_->framesWritten()) / std::max(capture_->sampleRate(), 1));
    if (!finished) {
        notes_ << "garden: audio capture to " << capture_->path() << " failed: " << error << "\n";
    } else {
        notes_ << "garden: audio capture: " << seconds << " s written to " << capture_->path()
               << "\n";
    }
    if (capture_->framesDropped() > 0) {
        notes_ << "garden: audio capture: " << capture_->framesDropped()
               << " frames dropped (the writer fell behind)\n";
    }
    // A second call then finds no capture and returns without a note.
    capture_.reset();
}
