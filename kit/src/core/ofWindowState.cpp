#include "ofAppRunner.h"

ofWindowState& ofGetWindowState() {
    static ofWindowState state;
    return state;
}

float ofGetFrameRate() {
    return ofGetWindowState().frameRate;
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
void ofSetAppPtr(ofBaseApp* app) {
    runningApp = app;
}
