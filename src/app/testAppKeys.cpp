// Keyboard commands: look, move, help, grow or plant, destroy, screenshot.
#include <cstdint>

#include "RandomDraw.h"
#include "testApp.h"

namespace {
constexpr float kLookStep = 0.05f;
const ofVec3f kWorldUp(0, 1, 0);

// The breath noise of the garden's n-th tree, from the garden's seed: the same session sounds
// the same whenever it is rendered (splitmix32's mixing).
uint32_t breathSeed(unsigned gardenSeed, uint32_t planted) {
    uint32_t x = gardenSeed + planted * 0x9e3779b9u;
    x = (x ^ (x >> 16)) * 0x21f0aaadu;
    x = (x ^ (x >> 15)) * 0x735a2d97u;
    return x ^ (x >> 15);
}
}  // namespace

void testApp::keyPressed(int key) {
    const ofVec3f p = camera.getPosition();
    const ofVec3f ahead = p + camera.getLookAtDir();
    switch (key) {
        case OF_KEY_LEFT:
            camera.lookAt(ahead - camera.getSideDir() * kLookStep, kWorldUp);
            break;
        case OF_KEY_RIGHT:
            camera.lookAt(ahead + camera.getSideDir() * kLookStep, kWorldUp);
            break;
        case OF_KEY_UP:
            camera.lookAt(ahead + camera.getUpDir() * kLookStep, kWorldUp);
            break;
        case OF_KEY_DOWN:
            camera.lookAt(ahead - camera.getUpDir() * kLookStep, kWorldUp);
            break;
        case 'w':
            camera.setPosition(p + camera.getLookAtDir());
            break;
        case 's':
            camera.setPosition(p - camera.getLookAtDir());
            break;
        case 'a':
            lines_.line("a");
            camera.setPosition(p - camera.getSideDir());
            break;
        case 'd':
            camera.setPosition(p + camera.getSideDir());
            break;
        case 'h':
            showHelp = !showHelp;
            break;
        case ' ':
            growOrPlant();
            break;
        case OF_KEY_F12:
            // Saved at the end of the next draw, so the picture is that whole frame.
            exports_.requestScreenshot();
            break;
        default:
            break;
    }
}

void testApp::keyReleased(int key) {
    if (key == 'r') {
        destroySelectedTree();
    }
}

void testApp::growOrPlant() {
    // After a removal the selection may name a slot past the end until the next update.
    if (selectedTree >= static_cast<int>(trees.size())) {
        return;
    }
    if (selectedTree != -1) {
        double r = randomDraw();
        float threshold = 1 - engagement;
        if (r > static_cast<double>(threshold)) {
            Tree* tree = trees[selectedTree];
            const size_t before = tree->getNumNodes();
            tree->newBranches(valence, excitement, engagement, 0, tree);
            if (tree->getNumNodes() != before) {
                noteGardenChanged();
                rigTreeGrew(*tree);
            }
        }
        return;
    }
    if (groundHit) {
        Tree* tree = new Tree(groundPoint, excitement);
        tree->setDiagnostics(&lines_);
        tree->getVoice().setNoiseSeed(breathSeed(ofGetRandomSeed(), plantedTrees_++));
        trees.push_back(tree);
        rigTreeJoined(*tree);
        tree->newBranches(valence, excitement, engagement, 0, tree);
        noteGardenChanged();
        rigTreeGrew(*tree);
        publishAudioScene();
    }
}

void testApp::destroySelectedTree() {
    if (selectedTree < 0 || selectedTree >= static_cast<int>(trees.size())) {
        return;
    }
    Tree* removed = trees[selectedTree];
    trees.erase(trees.begin() + selectedTree);
    noteGardenChanged();
    rigTreeRemoved(*removed);
    publishAudioScene({removed});
}
