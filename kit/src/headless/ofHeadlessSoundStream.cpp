/*
 * Answers the sound stream calls without a device: setup warns and fails, the others do nothing,
 * and the late-buffer count is 0.
 */
#include "ofLog.h"
#include "ofSoundStream.h"
#include "ofSoundStreamQueue.h"

bool ofSoundStreamSetup(int, int, ofBaseApp*) {
    ofLogWarning("ofSoundStream", "no audio device in a headless build");
    return false;
}

void ofSoundStreamClose() {}

void ofSoundStreamSetName(const std::string&) {}

void ofSoundStreamSetQueueRange(unsigned, unsigned, unsigned) {}

void ofSoundStreamRequestQueuedBuffers(unsigned) {}

std::uint64_t ofSoundStreamLateBuffers() {
    return 0;
}
