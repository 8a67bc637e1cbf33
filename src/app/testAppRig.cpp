// What the garden tells its rig (MIDI and OSC out): trees joining, growing and leaving, the
// scores, and on the audio thread when each buffer begins and whether it is heard.
#include <algorithm>
#include <chrono>

#include "testApp.h"

void testApp::rigTreeJoined(Tree& tree) {
    tree.getVoice().setIdentity(++treeIdentities_);  // before the audio thread sees the voice
    if (rig_) {
        rig_->planted(tree);
    }
}

void testApp::rigTreeGrew(const Tree& tree) {
    if (rig_) {
        rig_->grew(tree);
    }
}

void testApp::rigTreeRemoved(const Tree& tree) {
    if (rig_) {
        rig_->removed(tree);
    }
}

void testApp::rigScores() {
    if (rig_) {
        rig_->scores(excitement, engagement, valence);
    }
}

void testApp::rigBufferBegins(int bufferSize) {
    if (rig_ == nullptr) {
        return;
    }
    if (NoteTap* tap = rig_->noteTap()) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        tap->markTick(stkTime, bufferSize, micros.count());
    }
}

void testApp::rigBufferMixed(float* output, int bufferSize, int nChannels) {
    if (rig_ != nullptr && rig_->clarinetsSilent()) {
        std::fill(output, output + static_cast<size_t>(bufferSize) * static_cast<size_t>(nChannels),
                  0.f);
    }
}
