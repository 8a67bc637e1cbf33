/*
 * Renders a replay into a WAV file, numbered PNGs and a video, all driven by frameDone(). The
 * setup calls open the outputs beforehand; then each frame has its sound mixed up to its end, and
 * the screen is read back at most once for both PNG and video. Picture failures are remembered per
 * output, so one that fails stops while the others go on, and finish() closes the sound and video
 * files.
 */
#include "ReplayRender.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "ofPngFile.h"
#include "ofScreenGrab.h"

bool ReplayRender::renderSoundTo(const std::string& wavPath, std::string& error) {
    if (!wav_.open(wavPath, OfflineAudio::kSampleRate, OfflineAudio::kChannels, &error)) {
        return false;
    }
    wavPath_ = wavPath;
    mixOffline();
    return true;
}

// One mix feeds every file that wants the sound; it stops when none takes it any more.
void ReplayRender::mixOffline() {
    replay_.garden().setSoundDeviceEnabled(false);
    // With both WAV and video asked for, the second call keeps the first mixer; its sink looks at
    // wav_ and video_ on each buffer, so an output opened later is fed too.
    if (audio_) {
        return;
    }
    audio_ = std::make_unique<OfflineAudio>(replay_, [this](const float* samples, int frames) {
        // Both outputs are offered the buffer even if one refuses it. Only when neither takes it
        // does false go back, and OfflineAudio then renders nothing more.
        bool taken = false;
        if (wav_.isOpen() && wav_.write(samples, static_cast<size_t>(frames))) {
            taken = true;
        }
        if (video_ && video_->addSound(samples, frames)) {
            taken = true;
        }
        return taken;
    });
}

bool ReplayRender::renderVideoTo(const std::string& path, std::string& error) {
    const Session& session = replay_.session();
    int width = 1024, height = 768;
    if (!session.frames.empty()) {
        width = session.frames.front().window.width;
        height = session.frames.front().window.height;
    }
    // Held in a local until it is open, so a failed open never puts an unusable video in video_,
    // which the sink and frameDone() test.
    auto video = std::make_unique<ReplayVideo>();
    if (!video->open(path, width, height, error)) {
        return false;
    }
    video->showProgress(std::cerr, session.frames.size(), isatty(STDERR_FILENO) == 1);
    replay_.showRecordedFrameRate();
    video_ = std::move(video);
    mixOffline();
    return true;
}

bool ReplayRender::renderFramesTo(const std::string& directory, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec || !std::filesystem::is_directory(directory, ec)) {
        error = ec ? ec.message() : "not a directory";
        return false;
    }
    // Set only after the checks, since a non-empty name is what turns saving on in savesFrames().
    framesDir_ = directory;
    return true;
}

std::string ReplayRender::frameFileName(size_t index) {
    char name[32];
    // Numbers start at 1 and are padded to six digits, so names sort in frame order up to frame
    // 999999.
    std::snprintf(name, sizeof name, "frame-%06zu.png", index + 1);
    return name;
}

void ReplayRender::failFrames(const std::string& why) {
    std::cerr << "garden: --render-frames " << framesDir_ << ": " << why
              << "; no more frames are saved\n";
    framesFailed_ = true;
}

void ReplayRender::failVideo(const std::string& why) {
    std::cerr << "garden: --render-video " << video_->path() << ": " << why
              << "; no more frames are encoded\n";
    videoFailed_ = true;
}

void ReplayRender::frameDone(size_t index) {
    if (audio_) {
        audio_->renderUntil(replay_.frameEndMicros(index));
    }
    int shown = 0;
    if (video_ && !videoFailed_) {
        // The first frame counts from 0 whatever its recorded time, so the video has a picture
        // from its start.
        const int64_t start = index == 0 ? 0 : replay_.session().frames[index].timeMicros;
        shown = ReplayVideo::videoFramesShowing(start, replay_.frameEndMicros(index));
    }
    // A frame that falls between two video frames needs no readback unless PNGs are saved.
    if (savesFrames() || shown > 0) {
        int width = 0, height = 0;
        if (!ofGrabScreenRgb(pixels_, width, height)) {
            if (savesFrames()) {
                failFrames("the frame could not be read back");
            }
            if (shown > 0) {
                failVideo("the frame could not be read back");
            }
        } else {
            // The PNG comes first because addPicture() takes pixels_ by non-const reference, so
            // their contents cannot be counted on afterwards.
            saveFrame(index, width, height);
            if (shown > 0 && !video_->addPicture(pixels_, width, height, shown)) {
                videoFailed_ = true;  // the encoder's reason is told when the file is closed
            }
        }
    }
    if (video_) {
        video_->frameDone(index);
    }
}

void ReplayRender::saveFrame(size_t index, int width, int height) {
    if (!savesFrames()) {
        return;
    }
    const std::string path = (std::filesystem::path(framesDir_) / frameFileName(index)).string();
    std::string error;
    if (!ofSavePng(path, pixels_.data(), width, height, &error)) {
        failFrames(error);
    }
}

bool ReplayRender::finish() {
    bool ok = true;
    std::string error;
    // A WAV failure does not return early, so the video file is still finished.
    if (wav_.isOpen() && !wav_.close(&error)) {
        std::cerr << "garden: --render-wav " << wavPath_ << ": " << error << "\n";
        ok = false;
    }
    if (video_ && !video_->finish(std::cerr)) {
        ok = false;
    }
    return ok;
}
