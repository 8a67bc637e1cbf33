#include "ofLog.h"
#include "ofSoundStream.h"

bool ofSoundStreamSetup(int, int, ofBaseApp*) {
    ofLogWarning("ofSoundStream", "no audio device in a headless build");
    return false;
}

void ofSoundStreamClose() {}

void ofSoundStreamSetName(const std::string&) {}
