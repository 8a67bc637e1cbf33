// A replay rendered to one MP4 file: its pictures (H.264) and its sound (AAC) at a constant
// kFramesPerSecond. Video frame k, at k / kFramesPerSecond seconds, shows the replayed frame
// on screen at that moment: the last one recorded at or before it (the first frame from 0).
// Replayed frames shorter than a video frame may show in none; longer ones show in several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "RenderProgress.h"
#include "ofVideoWriterThread.h"

class ReplayVideo {
public:
    static constexpr int kFramesPerSecond = 30;

    // Video frames that start before `micros` into the session.
    static int64_t videoFramesBefore(int64_t micros);
    // How many video frames show a replayed frame that starts at `startMicros` (0 for the first
    // frame) and lasts until `endMicros`.
    static int videoFramesShowing(int64_t startMicros, int64_t endMicros);

    // Creates the file; the picture is width x height (rounded down to even), the sound the
    // offline mix's format. False with a one-line reason.
    bool open(const std::string& path, int width, int height, std::string& error);
    // Progress for `frames` replayed frames goes to `err`.
    void showProgress(std::ostream& err, size_t frames, bool terminal);

    // Takes the pixels (8-bit RGB rows, top to bottom) of a frame shown `count` times.
    bool addPicture(std::vector<unsigned char>& rgb, int width, int height, int count);
    bool addSound(const float* samples, int frames);
    // After replayed frame `index`.
    void frameDone(size_t index);
    // Finishes the file; a failure gets one line on `err`. False then.
    bool finish(std::ostream& err);

    const std::string& path() const { return path_; }

private:
    std::string path_;
    ofVideoWriterThread writer_;
    std::unique_ptr<RenderProgress> progress_;
    bool open_ = false;
};
