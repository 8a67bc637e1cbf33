// One frame: sky, ground, trees, the ring under the pointer, the score bars and the help.
#include <string>

#include "ScoreColors.h"
#include "testApp.h"

namespace {
constexpr float kBarWidth = 10.f;
constexpr float kBarLength = 40.f;  // a score of 1
}  // namespace

void testApp::draw() {
    ofBackground(99, 217, 240, 255);
    camera.begin(ofGetCurrentViewport());
    ofSetHexColor(0xFAE289);
    ground.draw();
    for (size_t i = 0; i < trees.size(); ++i) {
        trees[i]->draw();
    }
    if (groundHit) {
        // Lifted a little so the ground's own depth does not hide it; flat on the ground.
        ofTranslate(groundPoint);
        ofTranslate(0, 0.1f, 0);
        ofRotate(90, 1, 0, 0);
        ofSetColor(70, 0, 0);
        ofNoFill();
        ofCircle(0, 0, 2);
        ofFill();
    }
    camera.end();

    ofDisableDepthTest();
    ofSetColor(score_color::kValence);
    ofRect(mouseScreen.x, mouseScreen.y, kBarWidth, valence * kBarLength);
    ofSetColor(score_color::kExcitement);
    ofRect(mouseScreen.x + 12, mouseScreen.y, kBarWidth, excitement * kBarLength);
    ofSetColor(score_color::kEngagement);
    ofRect(mouseScreen.x + 26, mouseScreen.y, kBarWidth, engagement * kBarLength);
    drawLabels();
    ofEnableDepthTest();
    if (exports_.takeScreenshotRequest()) {
        // The frame as drawn, beside the garden's file.
        exports_.saveScreenshot(gardenFile_.fileToStandBeside());
    }
}

void testApp::drawLabels() {
    if (!showHelp) {
        return;
    }
    std::string help;
    help += "\n FPS: " + ofToString(ofGetFrameRate());
    help += "\n CONTROLS:";
    help += "\n   look- arrow keys";
    help += "\n   move- wasd";
    help += "\n   grow tree- spacebar";
    help += "\n   destroy tree- r";
    help += "\n   toggle help- h";
    ofSetColor(0, 0, 0);
    ofDrawBitmapString(help, 40, 10);

    std::string labels = std::string() + "\nValence:" + "\nExcitement:" + "\nEnthusiasm:";
    ofSetColor(0, 0, 0);
    ofDrawBitmapString(labels, static_cast<float>(ofGetWindowWidth() - 200), 10);

    ofSetColor(score_color::kValence);
    ofRect(static_cast<float>(ofGetWindowWidth() - 110), 14, 30, 10);
    ofSetColor(score_color::kExcitement);
    ofRect(static_cast<float>(ofGetWindowWidth() - 110), 28, 30, 10);
    ofSetColor(score_color::kEngagement);
    ofRect(static_cast<float>(ofGetWindowWidth() - 110), 42, 30, 10);
}
