// Start-up, the per-frame update order and teardown.
#include "testApp.h"

#include <utility>

#include "RandomDraw.h"
#include "ofSoundCapture.h"

testApp::testApp(std::FILE* console, std::ostream& out, GardenFileSettings files,
                 std::ostream& notes)
    : console_(console), lines_(out), gardenFile_(std::move(files), notes), exports_(notes) {
    gardenFile_.startOpening();
}

testApp::~testApp() {
    // The run loop calls exit() first; a test or embedder may not.
    saveGardenIfChanged(Clock::now(), true);
    gardenFile_.close();
    exports_.waitForScreenshots();
    exports_.finishAudioCapture();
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
    // After the menu: the file is read on its own thread while the menu waits for an answer.
    setupEmotiv();
    openGarden();
    setupSynth();
}

void testApp::update() {
    if (editRoute_ != nullptr) {
        editRoute_->frameStarted();
    }
    pollHeadset();
    rigScores();
    updateMouse();
    updateSelectedTree();
    if (camera.getPosition() != publishedListener_) {
        publishAudioScene();
    }
    audioScene_.collect();
    saveGardenIfChanged(Clock::now(), false);
}

void testApp::exit() {
    if (rig_) {
        rig_->stop();  // all notes off
    }
    saveGardenIfChanged(Clock::now(), true);
    finishSaving();
}

void testApp::captureAudioTo(std::unique_ptr<ofSoundCapture> capture) {
    exports_.captureAudioTo(std::move(capture));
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
