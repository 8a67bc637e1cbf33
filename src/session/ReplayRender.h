// A replay rendered to files instead of the screen and the sound device: the sound mixed
// offline after each frame into a WAV file, each drawn frame saved as a numbered PNG, and
// both together in an MP4 video.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OfflineAudio.h"
#include "ReplayVideo.h"
#include "SessionReplay.h"
#include "ofWavFile.h"

class ReplayRender {
public:
    explicit ReplayRender(SessionReplay& replay) : replay_(replay) {}

    // Both return false with a one-line reason; call them before the run loop starts.
    // Opens the WAV file and stops the garden from opening a sound device.
    bool renderSoundTo(const std::string& wavPath, std::string& error);
    // Makes the directory when it is missing.
    bool renderFramesTo(const std::string& directory, std::string& error);
    // Creates the video file and stops the garden from opening a sound device; the picture
    // is the size of the session's first window.
    bool renderVideoTo(const std::string& path, std::string& error);

    // After frame `index`'s drawing and input (the replay's frame callback).
    void frameDone(size_t index);
    // Closes the WAV and video files; a write failure gets one line on standard error. False
    // then.
    bool finish();

    // "frame-000001.png" for the first frame.
    static std::string frameFileName(size_t index);

private:
    void mixOffline();
    void failFrames(const std::string& why);
    void failVideo(const std::string& why);
    void saveFrame(size_t index, int width, int height);
    bool savesFrames() const { return !framesDir_.empty() && !framesFailed_; }

    SessionReplay& replay_;
    std::string wavPath_;
    ofWavFileWriter wav_;
    std::unique_ptr<OfflineAudio> audio_;
    std::string framesDir_;
    bool framesFailed_ = false;
    std::vector<unsigned char> pixels_;
    std::unique_ptr<ReplayVideo> video_;
    bool videoFailed_ = false;
};
