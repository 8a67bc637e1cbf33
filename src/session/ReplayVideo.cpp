/*
 * Fits replayed frames of uneven length to a constant video rate and passes pictures and sound on
 * to the writer. The static functions do the timing by counting video frame starts; open() comes
 * before showProgress(), whose label uses the path.
 */
#include "ReplayVideo.h"

#include <algorithm>
#include <ostream>

#include "OfflineAudio.h"

int64_t ReplayVideo::videoFramesBefore(int64_t micros) {
    if (micros <= 0) {
        return 0;
    }
    // Rounds up, since video frame k starts at k / 30 s: 33333 micros gives 1, 33334 gives 2.
    return (micros * kFramesPerSecond + 999999) / 1000000;
}

int ReplayVideo::videoFramesShowing(int64_t startMicros, int64_t endMicros) {
    // Subtracting running counts means adjoining frames neither lose nor repeat a video frame.
    // From 40000 to 50000 micros both counts are 2, so the frame is not shown.
    const int64_t count = videoFramesBefore(endMicros) - videoFramesBefore(startMicros);
    return static_cast<int>(std::max<int64_t>(count, 0));
}

bool ReplayVideo::open(const std::string& path, int width, int height, std::string& error) {
    ofVideoFormat format;
    format.width = width;
    format.height = height;
    format.framesPerSecond = kFramesPerSecond;
    format.sampleRate = OfflineAudio::kSampleRate;
    format.channels = OfflineAudio::kChannels;
    if (!writer_.open(path, format, &error)) {
        return false;
    }
    path_ = path;
    open_ = true;
    return true;
}

void ReplayVideo::showProgress(std::ostream& err, size_t frames, bool terminal) {
    progress_ = std::make_unique<RenderProgress>(err, "garden: --render-video " + path_ + ": ",
                                                 frames, terminal);
}

bool ReplayVideo::addPicture(std::vector<unsigned char>& rgb, int width, int height, int count) {
    return writer_.writeFrame(rgb, width, height, count);
}

bool ReplayVideo::addSound(const float* samples, int frames) {
    return writer_.writeSound(samples, static_cast<size_t>(frames));
}

void ReplayVideo::frameDone(size_t index) {
    if (progress_) {
        progress_->update(index + 1);
    }
}

bool ReplayVideo::finish(std::ostream& err) {
    if (progress_) {
        progress_->finish();
    }
    if (!open_) {
        return true;
    }
    // Cleared before closing, so a second call returns true without closing again.
    open_ = false;
    std::string error;
    if (!writer_.close(&error)) {
        err << "garden: --render-video " << path_ << ": " << error << "\n";
        return false;
    }
    return true;
}
