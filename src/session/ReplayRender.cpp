#include "ReplayRender.h"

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
    replay_.garden().setSoundDeviceEnabled(false);
    audio_ = std::make_unique<OfflineAudio>(replay_, [this](const float* samples, int frames) {
        return wav_.write(samples, static_cast<size_t>(frames));
    });
    return true;
}

bool ReplayRender::renderFramesTo(const std::string& directory, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec || !std::filesystem::is_directory(directory, ec)) {
        error = ec ? ec.message() : "not a directory";
        return false;
    }
    framesDir_ = directory;
    return true;
}

std::string ReplayRender::frameFileName(size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", index + 1);
    return name;
}

void ReplayRender::failFrames(const std::string& why) {
    std::cerr << "garden: --render-frames " << framesDir_ << ": " << why
              << "; no more frames are saved\n";
    framesFailed_ = true;
}

void ReplayRender::frameDone(size_t index) {
    if (audio_) {
        audio_->renderUntil(replay_.frameEndMicros(index));
    }
    if (framesDir_.empty() || framesFailed_) {
        return;
    }
    int width = 0, height = 0;
    if (!ofGrabScreenRgb(pixels_, width, height)) {
        failFrames("the frame could not be read back");
        return;
    }
    const std::string path = (std::filesystem::path(framesDir_) / frameFileName(index)).string();
    std::string error;
    if (!ofSavePng(path, pixels_.data(), width, height, &error)) {
        failFrames(error);
    }
}

bool ReplayRender::finish() {
    if (!wav_.isOpen()) {
        return true;
    }
    std::string error;
    if (!wav_.close(&error)) {
        std::cerr << "garden: --render-wav " << wavPath_ << ": " << error << "\n";
        return false;
    }
    return true;
}
