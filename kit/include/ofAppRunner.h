// Window creation and the run loop, plus the window facts the application may query.
#pragma once

#include "ofBaseApp.h"

enum ofWindowMode { OF_WINDOW = 0, OF_FULLSCREEN = 1, OF_GAME_MODE = 2 };

// Opens the window and its OpenGL context.
void ofSetupOpenGL(int width, int height, int mode);
// Takes ownership of the app, runs setup and the frame loop, and ends the process.
[[noreturn]] void ofRunApp(ofBaseApp* app);

// The run loop ends after the current frame, as it does after Escape.
void ofExit();
// Whether Escape in the window ends the run loop (it does unless told otherwise).
void ofSetEscapeQuitsApp(bool quits);
bool ofGetEscapeQuitsApp();
// Frames paced to the display (the default), or made as fast as they come: the swap does
// not wait for the display and the loop adds no sleep. Read when ofRunApp starts.
void ofSetFramePacing(bool paced);
bool ofGetFramePacing();
// On: the app may start a paced frame early (ofBaseApp::frameWantedNow), for news that
// should not wait out the frame's rest. Read when ofRunApp starts.
void ofSetFrameOnDemand(bool onDemand);
bool ofGetFrameOnDemand();

float ofGetFrameRate();
// The frame rate after a frame that started `interval` seconds after the one before: the
// run loop's running average (the first interval's rate when `previous` is 0).
float ofNextFrameRate(float previous, double interval);
int ofGetWindowWidth();
int ofGetWindowHeight();
int ofGetMouseX();
int ofGetMouseY();

// Window state as the run loop keeps it. Headless tests set it directly.
struct ofWindowState {
    int width = 1024;
    int height = 768;
    int mouseX = 0;
    int mouseY = 0;
    float frameRate = 0;
    bool exitRequested = false;  // by ofExit
};
ofWindowState& ofGetWindowState();

// The application the run loop drives (nullptr before ofRunApp); the sound stream sends
// its callbacks here when it is opened without an explicit receiver.
ofBaseApp* ofGetAppPtr();
void ofSetAppPtr(ofBaseApp* app);
