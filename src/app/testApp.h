// The application: a garden of trees grown by the mood scores from the headset, each tree
// singing on its own voice, mixed by distance from the camera.
#pragma once

#include <stk/Stk.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioQueueDepth.h"
#include "AudioScene.h"
#include "ConsoleLines.h"
#include "GardenEditRoute.h"
#include "GardenExports.h"
#include "GardenFileKeeper.h"
#include "GardenRig.h"
#include "GardenSnapshot.h"
#include "HeadsetLink.h"
#include "ParallelMixer.h"
#include "Tree.h"
#include "ofMain.h"
#include "ofxRay.h"

class ofSoundCapture;

class testApp : public ofBaseApp {
public:
    using Clock = GardenFileKeeper::Clock;
    static constexpr std::chrono::seconds kAutosaveInterval = GardenFileKeeper::kAutosaveInterval;

    // The start-up menu is read from `console`; the menu, the headset's and the trees'
    // lines go to `out`, written by a thread of their own. Notes on the garden file and the
    // exports go to `notes`.
    explicit testApp(std::FILE* console = stdin, std::ostream& out = std::cout,
                     GardenFileSettings files = {}, std::ostream& notes = std::cerr);
    ~testApp() override;

    void setup() override;
    void update() override;
    void draw() override;
    void exit() override;  // saves the garden if it changed

    void windowResized(int w, int h) override;
    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mouseMoved(int x, int y) override;
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;
    void dragEvent(ofDragInfo dragInfo) override;
    void gotMessage(ofMessage msg) override;

    // Audio thread.
    void audioOut(float* output, int bufferSize, int nChannels) override;

    // The start-up menu on the console, then the connection to the chosen headset source.
    void setupEmotiv();
    // STK's sample rate and the output stream.
    void setupSynth();
    void pollHeadset();
    // Takes the three scores from a state update; it logs nothing.
    void logState(EmoEngineEventHandle event, EmoStateHandle emoState, int user);
    void updateMouse();
    void updateSelectedTree();
    void drawLabels();

    bool showHelp = true;
    float excitement = 0;
    float engagement = 0;
    float valence = 0;
    ofCamera camera;
    ofPlanePrimitive ground;
    ofxRay::Plane groundPlane;
    ofxRay::Ray mouseRay;
    bool groundHit = false;
    ofVec3f groundPoint;
    ofVec3f mouseScreen;
    ofVec3f mouseNear;
    ofVec3f mouseFar;
    ofVec3f mouseDirection;
    std::vector<Tree*> trees;
    int selectedTree = -1;

    HeadsetLink headset;
    int stkTime = 0;  // audio thread only: buffers mixed, modulo 10000 (not STK's time)

    // A session replay answers the menu and supplies the headset's events instead of the
    // console and the headset; a recorder is told what was taken. Set before setup().
    void setHeadsetReplay(HeadsetReplay* replay) { headsetReplay_ = replay; }
    void setHeadsetRecorder(HeadsetRecorder* recorder) { headsetRecorder_ = recorder; }

    // On: each frame applies the newest headset state waiting rather than the oldest, so
    // states that queue up are skipped instead of delayed, and a headset event that comes
    // while the garden waits for its next frame starts that frame (frameWantedNow). Lines
    // printed stay the same.
    void setTakeNewestHeadsetState(bool newest) { takeNewestHeadsetState_ = newest; }
    bool frameWantedNow() override;
    // On: the sound is queued and begun ahead as shallow as the machine keeps up with. Call
    // before setup().
    void setAdaptiveAudioQueue(bool adaptive) { adaptiveAudioQueue_ = adaptive; }
    // The adaptive queue's state, null without one. Read it only while no stream runs.
    const AudioQueueDepth* audioQueueDepth() const { return queueDepth_ ? &*queueDepth_ : nullptr; }

    // Off: setup opens no sound device, and whoever owns the app calls audioOut itself (a
    // replay rendered offline).
    void setSoundDeviceEnabled(bool enabled) { soundDeviceEnabled_ = enabled; }

    // The voice mixer: its counts, and for tests its seams (set before setup()).
    ParallelMixer& audioMixer() { return mixer_; }

    // Its notes and events also go out through `rig` (MIDI, OSC), which may also silence the
    // built-in voices. Set before setup().
    void playThroughRig(std::unique_ptr<rig::GardenRig> rig) { rig_ = std::move(rig); }

    // Returns once every line printed so far is written out.
    void drainLines() { lines_.drain(); }

    // Everything audioOut mixes from now on also goes to this started capture, finalized when
    // the application goes. Call before the sound stream opens (setup).
    void captureAudioTo(std::unique_ptr<ofSoundCapture> capture);
    // Returns once the screenshot being written, if any, is in its file.
    void waitForScreenshots() { exports_.waitForScreenshots(); }
    // Where the garden is saved; "" when it is not saved.
    const std::string& gardenFilePath() const { return gardenFile_.savePath(); }
    // The whole garden as plain values: a copy of every tree's arrays.
    GardenSnapshot snapshotGarden() const;
    // Hands a snapshot to the saver when the garden changed since it was opened or last
    // saved, and `now` is kAutosaveInterval past the last save (or `force`).
    void saveGardenIfChanged(Clock::time_point now, bool force);
    // Returns once the saves handed over are written.
    void finishSaving() { gardenFile_.finishSaving(); }

    // A shared garden: presses go to `route` (not owned; nullptr, the default, changes the
    // garden at once) and the route changes the garden through the calls below.
    void routeEditsTo(GardenEditRoute* route) { editRoute_ = route; }
    // Plants a tree at `point` and grows it one step, drawing from the garden's stream.
    void plantTree(const ofVec3f& point, const AffectScores& scores, uint32_t noiseSeed);
    // Grows trees[index] one step with chance scores.engagement (one draw first); false
    // when the draw fails.
    bool growTreeByChance(size_t index, const AffectScores& scores);
    void removeTree(size_t index);
    // Replaces every tree and the random stream with `garden`'s, taking over its trees'
    // arrays; the camera and the scores stay this station's.
    void adoptTrees(GardenSnapshot& garden);

private:
    void openGarden();
    void restoreGarden(GardenSnapshot& garden);  // takes over its trees' arrays
    void noteGardenChanged() { gardenFile_.noteChange(); }
    void growOrPlant();
    void destroySelectedTree();
    bool connectEngine();
    bool connectEmulator();
    // The chosen source answered, at the menu or with its first event later: says so as a
    // connection at the menu does.
    void headsetAnswered();
    // One event from a replay, taken as pollHeadset takes a live one.
    void takeReplayedEvent(const HeadsetEvent& event);
    // The event in headset.eEvent: scores, its line, the recorder.
    void takeHeadsetEvent();
    void pollNewestHeadsetState();
    void recordHeadsetEvent(int type);
    // Hands the audio thread the current trees and listener position.
    void publishAudioScene(std::vector<Tree*> removed = {});
    // Audio thread: keeps alive every scene the mixing helper may still read.
    void holdMixerScenes();
    // Gives a tree that joins the garden its identity in notes and events, and tells the rig.
    void rigTreeJoined(Tree& tree);
    void rigTreeGrew(const Tree& tree);
    void rigTreeRemoved(const Tree& tree);
    void rigScores();
    // Audio thread, at the start and the end of a callback's mixing.
    void rigBufferBegins(int bufferSize);
    void rigBufferMixed(float* output, int bufferSize, int nChannels);

    AffectScores currentScores() const { return {excitement, engagement, valence}; }
    void startAdaptiveQueue();
    void followQueueDepth(AudioQueueDepth::Clock::time_point began);

    std::FILE* console_;
    GardenEditRoute* editRoute_ = nullptr;
    HeadsetReplay* headsetReplay_ = nullptr;
    HeadsetRecorder* headsetRecorder_ = nullptr;
    bool soundDeviceEnabled_ = true;
    bool takeNewestHeadsetState_ = false;
    bool adaptiveAudioQueue_ = false;
    bool headsetEventHeld_ = false;  // eEvent holds an event for the next frame
    uint32_t plantedTrees_ = 0;
    ConsoleLines lines_;
    GardenFileKeeper gardenFile_;
    AudioSceneExchange audioScene_;
    ofVec3f publishedListener_;
    // Before the mixer, which feeds its note tap and so must go first.
    std::unique_ptr<rig::GardenRig> rig_;
    uint32_t treeIdentities_ = 0;
    ParallelMixer mixer_;
    // With an adaptive queue: set before the stream opens, then the audio thread's.
    std::optional<AudioQueueDepth> queueDepth_;
    GardenExports exports_;
};
