// The application interface the run loop drives: frame, input and audio callbacks.
#pragma once

#include <string>
#include <vector>

struct ofDragInfo {
    std::vector<std::string> files;
    float x = 0, y = 0;
};

struct ofMessage {
    std::string message;
};

class ofBaseSoundInput {
public:
    virtual ~ofBaseSoundInput() = default;
    virtual void audioIn(float* /*input*/, int /*bufferSize*/, int /*nChannels*/) {}
};

class ofBaseSoundOutput {
public:
    virtual ~ofBaseSoundOutput() = default;
    // Called on the audio thread once per buffer of interleaved float samples.
    virtual void audioOut(float* /*output*/, int /*bufferSize*/, int /*nChannels*/) {}
};

class ofBaseApp : public ofBaseSoundInput, public ofBaseSoundOutput {
public:
    ~ofBaseApp() override = default;

    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}

    virtual void windowResized(int /*w*/, int /*h*/) {}
    virtual void keyPressed(int /*key*/) {}
    virtual void keyReleased(int /*key*/) {}
    virtual void mouseMoved(int /*x*/, int /*y*/) {}
    virtual void mouseDragged(int /*x*/, int /*y*/, int /*button*/) {}
    virtual void mousePressed(int /*x*/, int /*y*/, int /*button*/) {}
    virtual void mouseReleased(int /*x*/, int /*y*/, int /*button*/) {}
    virtual void mouseReleased() {}
    virtual void windowEntry(int /*state*/) {}
    virtual void dragEvent(ofDragInfo /*info*/) {}
    virtual void gotMessage(ofMessage /*msg*/) {}

    // Asked about once a millisecond while the run loop waits out a paced frame's rest, when
    // ofSetFrameOnDemand(true) was called: true starts the next frame at once.
    virtual bool frameWantedNow() { return false; }
};

// Key codes beyond plain characters.
enum {
    OF_KEY_ESC = 27,
    OF_KEY_F1 = 257,  // through OF_KEY_F12, in order
    OF_KEY_F12 = 268,
    OF_KEY_LEFT = 356,
    OF_KEY_UP = 357,
    OF_KEY_RIGHT = 358,
    OF_KEY_DOWN = 359,
};
