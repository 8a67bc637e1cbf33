/*
 * Keeps the process-wide window state, loop settings and app pointer behind plain accessors,
 * without any locking. ofExit just raises a flag here.
 */
#include "ofAppRunner.h"

ofWindowState& ofGetWindowState() {
    // Built on the first call, so static initialisers elsewhere can use it too.
    static ofWindowState state;
    return state;
}

namespace {
bool escapeQuitsApp = true;
bool framePacing = true;
bool frameOnDemand = false;
}  // namespace

void ofExit() {
    ofGetWindowState().exitRequested = true;
}
void ofSetEscapeQuitsApp(bool quits) {
    escapeQuitsApp = quits;
}
bool ofGetEscapeQuitsApp() {
    return escapeQuitsApp;
}
void ofSetFramePacing(bool paced) {
    framePacing = paced;
}
bool ofGetFramePacing() {
    return framePacing;
}
void ofSetFrameOnDemand(bool onDemand) {
    frameOnDemand = onDemand;
}
bool ofGetFrameOnDemand() {
    return frameOnDemand;
}

float ofGetFrameRate() {
    return ofGetWindowState().frameRate;
}
// Smooths the rate: 60 before and an interval of 0.02 s give 0.9 * 60 + 0.1 * 50 = 59. The first
// measurement is taken whole, and an interval of 0 or less changes nothing.
float ofNextFrameRate(float previous, double interval) {
    if (interval <= 0) {
        return previous;
    }
    const double rate = 1.0 / interval;
    return previous <= 0 ? static_cast<float>(rate)
                         : static_cast<float>(0.9 * previous + 0.1 * rate);
}
int ofGetWindowWidth() {
    return ofGetWindowState().width;
}
int ofGetWindowHeight() {
    return ofGetWindowState().height;
}
int ofGetMouseX() {
    return ofGetWindowState().mouseX;
}
int ofGetMouseY() {
    return ofGetWindowState().mouseY;
}

namespace {
ofBaseApp* runningApp = nullptr;
}

ofBaseApp* ofGetAppPtr() {
    return runningApp;
}
// Replaces the pointer without deleting the app it held before.
void ofSetAppPtr(ofBaseApp* app) {
    runningApp = app;
}
