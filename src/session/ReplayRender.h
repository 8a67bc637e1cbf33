// A replay rendered to files instead of the screen and the sound device: the sound mixed
// offline after each frame into a WAV file, and each drawn frame saved as a numbered PNG.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OfflineAudio.h"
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

    // After frame `index`'s drawing and input (the replay's frame callback).
    void frameDone(size_t index);
    // Closes the WAV file; a write failure gets one line on standard error. False then.
    bool finish();

    // "frame-000001.png" for the first frame.
    static std::string frameFileName(size_t index);

private:
    void failFrames(const std::string& why);

    SessionReplay& replay_;
    std::string wavPath_;
    ofWavFileWriter wav_;
    std::unique_ptr<OfflineAudio> audio_;
    std::string framesDir_;
    bool framesFailed_ = false;
    std::vector<unsigned char> pixels_;
};
