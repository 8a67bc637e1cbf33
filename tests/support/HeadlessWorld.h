// The world a headless garden test runs in: a fresh 1024x768 window with its viewport, STK at
// the stream's sample rate, optionally a seeded random stream, and while asked for a renderer
// that records every draw call. Reset again when the world ends.
#pragma once

#include <stk/Stk.h>

#include <vector>

#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofGraphics.h"
#include "ofRandom.h"
#include "ofRecordingRenderer.h"
#include "ofSoundStream.h"

class HeadlessWorld {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    HeadlessWorld() {
        stk::Stk::setSampleRate(ofSoundStreamSampleRate);
        resetWindow();
    }
    explicit HeadlessWorld(unsigned seed) : HeadlessWorld() { ofSeedRandom(seed); }
    ~HeadlessWorld() {
        stopRecording();
        ofGetWindowState() = ofWindowState();
    }
    HeadlessWorld(const HeadlessWorld&) = delete;
    HeadlessWorld& operator=(const HeadlessWorld&) = delete;

    // A fresh window, the viewport all of it.
    static void resetWindow() {
        ofGetWindowState() = ofWindowState();
        ofViewport(ofRectangle(0, 0, kWidth, kHeight));
    }
    // The pointer where the window will say it is.
    static void pointAt(int x, int y) {
        ofGetWindowState().mouseX = x;
        ofGetWindowState().mouseY = y;
    }

    // Every draw call goes to `recorder` until stopRecording() or the world's end.
    void startRecording() { ofSetRenderer(&recorder); }
    void stopRecording() { ofSetRenderer(nullptr); }
    // The draw calls of one frame of `app`, drawn in the screen set-up.
    std::vector<ofRecordingRenderer::Call> recordFrame(ofBaseApp& app) {
        recorder.calls.clear();
        startRecording();
        ofSetupScreen();
        app.draw();
        stopRecording();
        return recorder.calls;
    }

    ofRecordingRenderer recorder;
};
