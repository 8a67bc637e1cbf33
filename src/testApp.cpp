// Start-up, the per-frame update order and teardown.
#include "testApp.h"

#include "RandomDraw.h"
#include "ofSoundCapture.h"

testApp::testApp(std::FILE* console, std::ostream& out) : console_(console), lines_(out) {}

testApp::~testApp() {
    screenshots_.wait();
    finishAudioCapture();
    // The kit closes the audio stream before the application goes, so nothing reads the
    // trees any more: free them all, together with any removed ones still pending.
    audioScene_.publish({}, camera.getPosition(), trees);
    audioScene_.collect();
    trees.clear();
}

void testApp::setup() {
    seedLookDraws(ofGetRandomSeed());
    ofEnableDepthTest();
    camera.setPosition(0, 10, 50);
    ground.setPosition(0, 0, 0);
    ground.rotate(90, 1, 0, 0);
    ground.setScale(50, 50, 50);
    groundPlane.setFrom(ground);
    setupEmotiv();
    setupSynth();
}

void testApp::update() {
    pollHeadset();
    updateMouse();
    updateSelectedTree();
    if (camera.getPosition() != publishedListener_) {
        publishAudioScene();
    }
    audioScene_.collect();
}

void testApp::publishAudioScene(std::vector<Tree*> removed) {
    publishedListener_ = camera.getPosition();
    audioScene_.publish(trees, publishedListener_, std::move(removed));
}

void testApp::windowResized(int, int) {}
void testApp::mouseMoved(int, int) {}
void testApp::mouseDragged(int, int, int) {}
void testApp::mousePressed(int, int, int) {}
void testApp::mouseReleased(int, int, int) {}
void testApp::dragEvent(ofDragInfo) {}
void testApp::gotMessage(ofMessage) {}
